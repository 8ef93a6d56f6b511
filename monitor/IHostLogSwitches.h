#pragma once

class Logger;

// The log switches of the host's devices (the window, the joysticks, the keyboard) that the monitor's
// log command turns. The monitor owns this view so that it need not know the front end's devices; the
// front end's HostLogSwitches implements it.
class IHostLogSwitches {
public:
    virtual ~IHostLogSwitches() = default;
    virtual void setWindowLogging(bool on) = 0;
    // Joysticks plugged in later keep their own switch; the monitor turns the ones present now.
    virtual void setJoystickLogging(bool on, Logger* logger) = 0;
    virtual void setKeyboardLogging(bool on) = 0;
};
