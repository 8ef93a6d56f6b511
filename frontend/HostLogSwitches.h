#pragma once

#include "monitor/IHostLogSwitches.h"

class IO;
class InputManager;
class Keyboard;

// Turns the host devices' log switches for the monitor's log command.
class HostLogSwitches : public IHostLogSwitches {
public:
    HostLogSwitches(IO* io, InputManager* inputManager, Keyboard* keyboard);

    void setWindowLogging(bool on) override;
    void setJoystickLogging(bool on, Logger* logger) override;
    void setKeyboardLogging(bool on) override;

private:
    IO* io;
    InputManager* inputManager;
    Keyboard* keyboard;
};
