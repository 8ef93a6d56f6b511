#pragma once

#include <cstdint>

class Logger;

// One C64 joystick port as CIA1 reads it: an active-low byte, bit 0 up, 1 down, 2 left, 3 right,
// 4 fire; $FF while nothing is pressed.
class Joystick {
public:
    // Throws std::invalid_argument for a port other than 1 or 2.
    explicit Joystick(int port);
    virtual ~Joystick() = default;

    int state() const { return state_; }
    void setState(int value) { state_ = value; }
    int port() const { return port_; }

    // Switched, with the log to write to, by the monitor's log command.
    bool loggingEnabled = false;
    Logger* logger = nullptr;

private:
    int port_;
    int state_ = 0xFF;
};
