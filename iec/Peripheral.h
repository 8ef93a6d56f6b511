#pragma once

#include <cstdint>

class IECBUS;

// Anything attached to the serial bus. The bus reports resolved line changes through the line
// operations and forwards the command-level calls of CIA2's decoder.
class Peripheral {
public:
    virtual ~Peripheral() = default;

    virtual void atnChanged(bool asserted) = 0;
    virtual void clkChanged(bool asserted) = 0;
    virtual void dataChanged(bool asserted) = 0;
    virtual void reset() = 0;
    virtual bool srqAsserted() = 0;
    virtual void setSrqOutput(uint8_t value) = 0;
    virtual void onListen() = 0;
    virtual void onUnlisten() = 0;
    virtual void onTalk() = 0;
    virtual void onUntalk() = 0;
    virtual int onSecondaryAddress(uint8_t secondary) = 0;

    void setBus(IECBUS* newBus) { bus = newBus; }

    IECBUS* bus = nullptr;
    int32_t deviceNumber = -1;
    bool clkOut = false;
    bool dataOut = false;
    bool atnOut = false;
    bool srqOut = false;
};
