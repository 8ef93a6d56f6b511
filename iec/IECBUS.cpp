#include "iec/IECBUS.h"

#include <algorithm>
#include <utility>

#include "board/CIA2.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "iec/Peripheral.h"

IECBUS::IECBUS() { reset(); }

void IECBUS::reset() {
    busState = IECBusState::IDLE;
    talker = nullptr;
    listeners.clear();
    srqLevel = true;
    c64AtnLow = false;
    c64ClkLow = false;
    c64DataLow = false;
    clkPulls.clear();
    dataPulls.clear();
    atnPulls.clear();
    resolveLines();
    romControlledProtocol = false;
    if (cia2 != nullptr) {
        cia2->onATNChanged(!atnLevel);
        cia2->onCLKChanged(!clkLevel);
        cia2->onDataChanged(!dataLevel);
        cia2->onSRQChanged(srqLevel);
    }
    for (auto& [number, device] : devices) {
        if (device == nullptr) continue;
        device->atnChanged(!atnLevel);
        device->clkChanged(!clkLevel);
        device->dataChanged(!dataLevel);
    }
    resetDriveClocks();
}

void IECBUS::attach(int deviceNumber, Peripheral* peripheral) {
    if (peripheral == nullptr || devices.count(deviceNumber) != 0) return;
    peripheral->deviceNumber = deviceNumber;
    devices[deviceNumber] = peripheral;
    peripheral->setBus(this);
    rebuildDriveClocks();
    updateLines();
    peripheral->atnChanged(!atnLevel);
    peripheral->clkChanged(!clkLevel);
    peripheral->dataChanged(!dataLevel);
}

void IECBUS::detach(int deviceNumber) {
    auto it = devices.find(deviceNumber);
    if (it == devices.end()) return;
    Peripheral* peripheral = it->second;
    clkPulls.erase(peripheral);
    dataPulls.erase(peripheral);
    atnPulls.erase(peripheral);
    if (talker == peripheral) talker = nullptr;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), peripheral), listeners.end());
    devices.erase(it);
    rebuildDriveClocks();
    updateLines();
}

Peripheral* IECBUS::findDevice(uint8_t deviceNumber) const {
    auto it = devices.find(deviceNumber);
    return it == devices.end() ? nullptr : it->second;
}

bool IECBUS::isAttached(const Peripheral* peripheral) const {
    if (peripheral == nullptr) return false;
    for (const auto& [number, device] : devices) {
        if (device == peripheral) return true;
    }
    return false;
}

void IECBUS::setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased) {
    c64AtnLow = !atnReleased;
    c64ClkLow = !clkReleased;
    c64DataLow = !dataReleased;
    busState = c64AtnLow ? IECBusState::ATTENTION : IECBusState::IDLE;
    updateLines();
}

void IECBUS::setPeripheralClk(Peripheral* peripheral, bool low) {
    if (!isAttached(peripheral)) return;
    clkPulls[peripheral] = low;
    updateLines();
}

void IECBUS::setPeripheralData(Peripheral* peripheral, bool low) {
    if (!isAttached(peripheral)) return;
    dataPulls[peripheral] = low;
    updateLines();
}

void IECBUS::setPeripheralAtn(Peripheral* peripheral, bool low) {
    if (!isAttached(peripheral)) return;
    atnPulls[peripheral] = low;
    updateLines();
}

void IECBUS::resolveLines() {
    auto anyPull = [](const std::map<Peripheral*, bool>& pulls) {
        return std::any_of(pulls.begin(), pulls.end(), [](const auto& entry) { return entry.second; });
    };
    anyDeviceClkLow = anyPull(clkPulls);
    anyDeviceDataLow = anyPull(dataPulls);
    anyDeviceAtnLow = anyPull(atnPulls);
    clkLevel = !(anyDeviceClkLow || c64ClkLow);
    atnLevel = !(anyDeviceAtnLow || c64AtnLow);
    dataLevel = !(anyDeviceDataLow || c64DataLow);
}

void IECBUS::updateLines() {
    const bool oldAtn = atnLevel;
    const bool oldClk = clkLevel;
    const bool oldData = dataLevel;
    resolveLines();
    // Levels are captured before any callback runs: a handler may re-enter the bus, and each line
    // is announced with the level this resolution produced.
    const bool newAtn = atnLevel;
    const bool newClk = clkLevel;
    const bool newData = dataLevel;
    if (newAtn != oldAtn) {
        if (cia2 != nullptr) cia2->onATNChanged(!newAtn);
        for (auto& [number, device] : devices) {
            if (device != nullptr) device->atnChanged(!newAtn);
        }
    }
    if (newClk != oldClk) {
        if (cia2 != nullptr) cia2->onCLKChanged(!newClk);
        for (auto& [number, device] : devices) {
            if (device != nullptr) device->clkChanged(!newClk);
        }
    }
    if (newData != oldData) {
        if (cia2 != nullptr) cia2->onDataChanged(!newData);
        for (auto& [number, device] : devices) {
            if (device != nullptr) device->dataChanged(!newData);
        }
    }
}

void IECBUS::updateSrq() {
    srqLevel = true;
    for (auto& [number, device] : devices) {
        if (device != nullptr && device->srqAsserted()) {
            srqLevel = false;
            break;
        }
    }
    if (cia2 != nullptr) cia2->onSRQChanged(srqLevel);
}

void IECBUS::listen(uint8_t deviceNumber) {
    if (romControlledProtocol) return;
    Peripheral* device = findDevice(deviceNumber);
    if (device == nullptr) return;
    if (std::find(listeners.begin(), listeners.end(), device) == listeners.end()) listeners.push_back(device);
    busState = IECBusState::LISTEN;
    device->onListen();
}

void IECBUS::unlisten(uint8_t /*deviceNumber*/) {
    if (romControlledProtocol) return;
    busState = IECBusState::UNLISTEN;
    for (auto& [number, device] : devices) {
        if (device != nullptr) device->onUnlisten();
    }
    listeners.clear();
}

void IECBUS::talk(uint8_t deviceNumber) {
    if (romControlledProtocol) return;
    Peripheral* device = findDevice(deviceNumber);
    if (device == nullptr) return;
    busState = IECBusState::TALK;
    talker = device;
    updateLines();
    device->onTalk();
}

void IECBUS::untalk(uint8_t /*deviceNumber*/) {
    if (romControlledProtocol) return;
    busState = IECBusState::UNTALK;
    for (auto& [number, device] : devices) {
        if (device != nullptr) device->onUntalk();
    }
    talker = nullptr;
    updateLines();
}

void IECBUS::sendSecondary(uint8_t deviceNumber, uint8_t secondary) {
    if (romControlledProtocol) return;
    Peripheral* device = findDevice(deviceNumber);
    if (device == nullptr) return;
    device->onSecondaryAddress(secondary);
}

// ---- Drive clocking and saved state ----

void IECBUS::resetDriveClocks() {
    for (DriveClock& clock : driveClocks) clock.accumulator = 0.0;
    lastClkLevel = clkLevel;
}

void IECBUS::rebuildDriveClocks() {
    std::vector<DriveClock> rebuilt;
    for (const auto& [number, device] : devices) {
        auto* drive = dynamic_cast<Drive*>(device);
        if (drive == nullptr) continue;
        double accumulator = 0.0;
        for (const DriveClock& clock : driveClocks) {
            if (clock.drive == drive) accumulator = clock.accumulator;
        }
        rebuilt.push_back({drive, accumulator});
    }
    driveClocks = std::move(rebuilt);
}

void IECBUS::tickDevices(uint32_t cycles) {
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        updateSrq();
        updateLines();
        for (DriveClock& clock : driveClocks) {
            clock.accumulator += clock.drive->clockHz() / c64ClockHz;
            while (clock.accumulator >= 1.0) {
                clock.drive->tick(1);
                clock.accumulator -= 1.0;
                updateSrq();
                updateLines();
            }
        }
    }
    updateSrq();
    updateLines();
}

void IECBUS::saveState(StateWriter& writer) const {
    writer.beginChunk("IEC0");
    writer.writeU32(1);
    writer.writeU8(static_cast<uint8_t>(busState));
    writer.writeBool(c64AtnLow);
    writer.writeBool(c64ClkLow);
    writer.writeBool(c64DataLow);
    writer.writeBool(lastClkLevel);
    int32_t talkerNumber = -1;
    if (talker != nullptr && isAttached(talker)) talkerNumber = talker->deviceNumber;
    writer.writeI32(talkerNumber);
    writer.writeU8(static_cast<uint8_t>(listeners.size()));
    for (Peripheral* listener : listeners) {
        writer.writeI32(listener != nullptr && isAttached(listener) ? listener->deviceNumber : -1);
    }
    writer.writeU8(static_cast<uint8_t>(devices.size()));
    auto pullOf = [](const std::map<Peripheral*, bool>& pulls, Peripheral* device) {
        auto it = pulls.find(device);
        return it != pulls.end() && it->second;
    };
    for (const auto& [number, device] : devices) {
        writer.writeI32(number);
        writer.writeBool(pullOf(clkPulls, device));
        writer.writeBool(pullOf(dataPulls, device));
        writer.writeBool(pullOf(atnPulls, device));
    }
    writer.writeBool(romControlledProtocol);
    writer.endChunk();
}

bool IECBUS::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("IEC0")) return false;
    struct DevicePulls {
        int32_t number = -1;
        bool clk = false, data = false, atn = false;
    };
    uint8_t state = 0;
    bool atn = false, clk = false, data = false, lastClk = true, romControlled = false;
    int32_t talkerNumber = -1;
    std::vector<int32_t> listenerNumbers;
    std::vector<DevicePulls> devicePulls;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        if (!reader.readU32(version) || version != 1) return false;
        uint8_t listenerCount = 0;
        if (!reader.readU8(state) || !reader.readBool(atn) || !reader.readBool(clk) || !reader.readBool(data) ||
            !reader.readBool(lastClk) || !reader.readI32(talkerNumber) || !reader.readU8(listenerCount))
            return false;
        listenerNumbers.resize(listenerCount);
        for (int32_t& number : listenerNumbers) {
            if (!reader.readI32(number)) return false;
        }
        uint8_t deviceCount = 0;
        if (!reader.readU8(deviceCount)) return false;
        devicePulls.resize(deviceCount);
        for (DevicePulls& pulls : devicePulls) {
            if (!reader.readI32(pulls.number) || !reader.readBool(pulls.clk) || !reader.readBool(pulls.data) ||
                !reader.readBool(pulls.atn))
                return false;
        }
        return reader.readBool(romControlled);
    });
    if (!ok) return false;
    busState = static_cast<IECBusState>(state);
    c64AtnLow = atn;
    c64ClkLow = clk;
    c64DataLow = data;
    lastClkLevel = lastClk;
    clkPulls.clear();
    dataPulls.clear();
    atnPulls.clear();
    for (const DevicePulls& pulls : devicePulls) {
        auto it = devices.find(pulls.number);
        if (it == devices.end() || it->second == nullptr) continue;
        clkPulls[it->second] = pulls.clk;
        dataPulls[it->second] = pulls.data;
        atnPulls[it->second] = pulls.atn;
    }
    romControlledProtocol = romControlled;
    auto attachedDevice = [&](int32_t number) -> Peripheral* {
        if (number < 0) return nullptr;
        auto it = devices.find(number);
        return it == devices.end() ? nullptr : it->second;
    };
    talker = attachedDevice(talkerNumber);
    listeners.clear();
    for (int32_t number : listenerNumbers) {
        if (Peripheral* device = attachedDevice(number)) listeners.push_back(device);
    }
    // CIA2's own chunks already restored its view of the lines (and its command decoder); replaying
    // line changes into it here would corrupt that state, so only the devices hear the levels.
    resolveLines();
    srqLevel = true;
    for (auto& [number, device] : devices) {
        if (device != nullptr && device->srqAsserted()) {
            srqLevel = false;
            break;
        }
    }
    for (auto& [number, device] : devices) {
        if (device == nullptr) continue;
        device->atnChanged(!atnLevel);
        device->clkChanged(!clkLevel);
        device->dataChanged(!dataLevel);
    }
    return true;
}
// ---- end of drive clocking ----
