#pragma once

#include <cstdint>
#include <string>

#include "iec/PeripheralBus.h"

class Drive;

// Anything attached to the serial bus. The bus reports resolved line changes through the line
// operations and forwards the command-level calls of CIA2's decoder. A device's own outputs reach
// the bus through setClk, setData, setAtn and setSrq, and only when they change.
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
    virtual bool isDrive() const { return false; }
    virtual Drive* asDrive() { return nullptr; }
    // The mounted image's path; empty for a device without one.
    virtual const std::string& imagePath() const { return noPath; }
    virtual std::string modelName() const { return {}; }
    virtual int spareAnswer() const { return -1; }

    void setBus(PeripheralBus* newBus) { bus = newBus; }
    // Leaves the bus it is attached to.
    void detach();
    void setClk(bool low);
    void setData(bool low);
    void setAtn(bool low);
    void setSrq(uint8_t value);

    PeripheralBus* bus = nullptr;
    int32_t deviceNumber = -1;
    bool clkOut = false;
    bool dataOut = false;
    bool atnOut = false;
    bool srqOut = false;
    bool listening = false;
    bool talking = false;
    uint8_t shift = 0;
    int32_t bits = 0;

private:
    static const std::string noPath;
};
