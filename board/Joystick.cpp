/*
 * Rejects a bad port during construction, so port() always gives 1 or 2.
 */
#include "board/Joystick.h"

#include <stdexcept>

Joystick::Joystick(int port) : port_(port) {
    if (port != 1 && port != 2) throw std::invalid_argument("Port must be set to either 1 or 2!");
}
