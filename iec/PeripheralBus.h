#pragma once

#include <cstdint>

class Peripheral;

// The serial bus as an attached device sees it: the resolved levels, read as plain fields on every
// edge (true = released/high), and the calls by which a device pulls or releases its own lines.
// IECBUS implements it. A device holds this rather than the bus, so the devices and the drives need
// nothing of the bus's device table or clocking, which in turn run the drives.
class PeripheralBus {
public:
    virtual ~PeripheralBus() = default;

    virtual void detach(int deviceNumber) = 0;
    virtual void setPeripheralClk(Peripheral* peripheral, bool low) = 0;
    virtual void setPeripheralData(Peripheral* peripheral, bool low) = 0;
    virtual void setPeripheralAtn(Peripheral* peripheral, bool low) = 0;
    virtual void setPeripheralSrq(Peripheral* peripheral, uint8_t value) = 0;
    // Nobody talks or listens any more on the command level.
    virtual void endTalkAndListen() = 0;

    bool atnLevel = true;
    bool clkLevel = true;
    bool dataLevel = true;
    bool srqLevel = true;
};
