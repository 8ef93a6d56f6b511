/*
 * Carries the serial commands to the attached devices as handler calls and keeps who talks and who
 * listens. LISTEN, TALK and the secondary address look the device up by number and change nothing
 * when none answers, while UNLISTEN and UNTALK go to every attached device. The pointers kept here
 * belong to the device table's devices, so a device that leaves has to be forgotten first.
 */
#include "iec/IECCommandLevel.h"

#include <algorithm>

#include "iec/IECBUS.h"
#include "iec/Peripheral.h"

void IECCommandLevel::reset() {
    busState = IECBusState::IDLE;
    talker = nullptr;
    listeners.clear();
    romControlledProtocol = false;
}

void IECCommandLevel::forget(const Peripheral* peripheral) {
    if (talker == peripheral) talker = nullptr;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), peripheral), listeners.end());
}

IECCommandLevel::Held IECCommandLevel::held() const {
    Held held{busState, devices->numberOf(talker), {}};
    for (const Peripheral* listener : listeners) held.listeners.push_back(devices->numberOf(listener));
    return held;
}

// Restores the state without calling a device's handler and leaves romControlledProtocol as it is.
// No talker is held as -1, which find turns back into null.
void IECCommandLevel::putBack(const Held& held) {
    busState = held.state;
    talker = devices->find(held.talker);
    listeners.clear();
    for (const int32_t number : held.listeners) {
        if (Peripheral* device = devices->find(number)) listeners.push_back(device);
    }
}

void IECCommandLevel::listen(uint8_t deviceNumber) {
    if (romControlledProtocol) return;
    Peripheral* device = devices->find(deviceNumber);
    if (device == nullptr) return;
    // A repeated LISTEN adds no second entry, but the device's onListen still runs again.
    if (std::find(listeners.begin(), listeners.end(), device) == listeners.end()) listeners.push_back(device);
    busState = IECBusState::LISTEN;
    device->onListen();
}

void IECCommandLevel::unlisten(uint8_t /*deviceNumber*/) {
    if (romControlledProtocol) return;
    busState = IECBusState::UNLISTEN;
    // A handler may re-enter the bus; index, don't iterate.
    const std::vector<IECDevice>& entries = devices->entries();
    for (size_t i = 0; i < entries.size(); ++i) entries[i].device->onUnlisten();
    // Cleared only after the handlers, which still find the listeners in place.
    listeners.clear();
}

void IECCommandLevel::talk(uint8_t deviceNumber) {
    if (romControlledProtocol) return;
    Peripheral* device = devices->find(deviceNumber);
    if (device == nullptr) return;
    busState = IECBusState::TALK;
    talker = device;
    // The talker is set and the lines are updated before onTalk, so the handler starts with both
    // current.
    bus->updateLines();
    device->onTalk();
}

void IECCommandLevel::untalk(uint8_t /*deviceNumber*/) {
    if (romControlledProtocol) return;
    busState = IECBusState::UNTALK;
    const std::vector<IECDevice>& entries = devices->entries();
    for (size_t i = 0; i < entries.size(); ++i) entries[i].device->onUntalk();
    talker = nullptr;
    bus->updateLines();
}

void IECCommandLevel::sendSecondary(uint8_t deviceNumber, uint8_t secondary) {
    if (romControlledProtocol) return;
    Peripheral* device = devices->find(deviceNumber);
    if (device == nullptr) return;
    device->onSecondaryAddress(secondary);
}
