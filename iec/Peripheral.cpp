/*
 * Records a device's own outputs and passes a pull to the bus only when it changes; with no bus
 * set, the change is recorded but reported to nobody.
 */
#include "iec/Peripheral.h"

const std::string Peripheral::noPath;

void Peripheral::detach() {
    if (bus == nullptr) return;
    bus->detach(deviceNumber);
    bus = nullptr;
}

void Peripheral::setClk(bool low) {
    if (clkOut == low) return;
    clkOut = low;
    if (bus != nullptr) bus->setPeripheralClk(this, low);
}

void Peripheral::setData(bool low) {
    if (dataOut == low) return;
    dataOut = low;
    if (bus != nullptr) bus->setPeripheralData(this, low);
}

void Peripheral::setAtn(bool low) {
    if (atnOut == low) return;
    atnOut = low;
    if (bus != nullptr) bus->setPeripheralAtn(this, low);
}

void Peripheral::setSrq(uint8_t value) {
    // Any nonzero value counts as low, so 1 followed by 2 reports once.
    const bool low = value != 0;
    if (srqOut == low) return;
    srqOut = low;
    if (bus != nullptr) bus->setPeripheralSrq(this, value);
}
