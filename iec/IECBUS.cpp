#include "iec/IECBUS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "iec/Peripheral.h"

IECBUS::IECBUS() { reset(); }

void IECBUS::reset() {
    catchUp();
    busState = IECBusState::IDLE;
    talker = nullptr;
    listeners.clear();
    srqLevel = true;
    c64AtnLow = false;
    c64ClkLow = false;
    c64DataLow = false;
    // The devices keep their own output flags: one that still believes it pulls a line is not
    // counted again until its flag changes.
    for (Attached& entry : attached) {
        entry.clkPull = entry.dataPull = entry.atnPull = false;
        entry.accumulator = 0;
    }
    recountPulls();
    resolveLines();
    romControlledProtocol = false;
    if (cia2 != nullptr) {
        cia2->onATNChanged(!atnLevel);
        cia2->onCLKChanged(!clkLevel);
        cia2->onDataChanged(!dataLevel);
        cia2->onSRQChanged(srqLevel);
    }
    for (Attached& entry : attached) {
        entry.device->atnChanged(!atnLevel);
        entry.device->clkChanged(!clkLevel);
        entry.device->dataChanged(!dataLevel);
    }
    resetDriveClocks();
}

// ---- Device table ----

IECBUS::Attached* IECBUS::entryOf(const Peripheral* peripheral) {
    if (peripheral == nullptr) return nullptr;
    for (Attached& entry : attached) {
        if (entry.device == peripheral) return &entry;
    }
    return nullptr;
}

const IECBUS::Attached* IECBUS::entryOf(const Peripheral* peripheral) const {
    return const_cast<IECBUS*>(this)->entryOf(peripheral);
}

void IECBUS::attach(int deviceNumber, Peripheral* peripheral) {
    if (peripheral == nullptr || devices.count(deviceNumber) != 0) return;
    catchUp();
    peripheral->deviceNumber = deviceNumber;
    devices[deviceNumber] = peripheral;
    peripheral->setBus(this);
    Attached entry;
    entry.number = deviceNumber;
    entry.device = peripheral;
    entry.drive = peripheral->asDrive();
    const auto at = std::find_if(attached.begin(), attached.end(),
                                 [deviceNumber](const Attached& other) { return other.number > deviceNumber; });
    attached.insert(at, entry);
    refreshSteps();
    refreshSrq();
    updateLines();
    peripheral->atnChanged(!atnLevel);
    peripheral->clkChanged(!clkLevel);
    peripheral->dataChanged(!dataLevel);
}

void IECBUS::detach(int deviceNumber) {
    auto it = devices.find(deviceNumber);
    if (it == devices.end()) return;
    catchUp();
    Peripheral* peripheral = it->second;
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [peripheral](const Attached& entry) { return entry.device == peripheral; }),
                   attached.end());
    recountPulls();
    refreshSrq();
    if (talker == peripheral) talker = nullptr;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), peripheral), listeners.end());
    devices.erase(it);
    refreshSteps();
    updateLines();
}

Peripheral* IECBUS::findDevice(uint8_t deviceNumber) const {
    auto it = devices.find(deviceNumber);
    return it == devices.end() ? nullptr : it->second;
}

// ---- Lines ----

void IECBUS::setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased) {
    catchUpForWrite();
    c64AtnLow = !atnReleased;
    c64ClkLow = !clkReleased;
    c64DataLow = !dataReleased;
    busState = c64AtnLow ? IECBusState::ATTENTION : IECBusState::IDLE;
    updateLines();
}

void IECBUS::setC64Atn(bool released) {
    catchUpForWrite();
    c64AtnLow = !released;
    busState = c64AtnLow ? IECBusState::ATTENTION : IECBusState::IDLE;
    updateLines();
}

void IECBUS::setC64Clk(bool released) {
    catchUpForWrite();
    c64ClkLow = !released;
    updateLines();
}

void IECBUS::setC64Data(bool released) {
    catchUpForWrite();
    c64DataLow = !released;
    updateLines();
}

void IECBUS::setPull(Peripheral* peripheral, bool Attached::*pull, uint32_t& count, bool low) {
    Attached* entry = entryOf(peripheral);
    if (entry == nullptr) return;
    if (entry->*pull != low) {
        entry->*pull = low;
        count = low ? count + 1 : count - 1;
    }
    updateLines();
}

void IECBUS::setPeripheralClk(Peripheral* peripheral, bool low) { setPull(peripheral, &Attached::clkPull, clkPullCount, low); }

void IECBUS::setPeripheralData(Peripheral* peripheral, bool low) {
    setPull(peripheral, &Attached::dataPull, dataPullCount, low);
}

void IECBUS::setPeripheralAtn(Peripheral* peripheral, bool low) { setPull(peripheral, &Attached::atnPull, atnPullCount, low); }

void IECBUS::setPeripheralSrq(Peripheral* peripheral, uint8_t value) {
    if (entryOf(peripheral) == nullptr) return;
    if (talker == nullptr) talker = peripheral;
    if (talker != peripheral) return;
    peripheral->setSrqOutput(value);
    updateSrq();
    resolveLines();
}

bool IECBUS::pullsClk(const Peripheral* peripheral) const {
    const Attached* entry = entryOf(peripheral);
    return entry != nullptr && entry->clkPull;
}

bool IECBUS::pullsData(const Peripheral* peripheral) const {
    const Attached* entry = entryOf(peripheral);
    return entry != nullptr && entry->dataPull;
}

bool IECBUS::pullsAtn(const Peripheral* peripheral) const {
    const Attached* entry = entryOf(peripheral);
    return entry != nullptr && entry->atnPull;
}

void IECBUS::recountPulls() {
    clkPullCount = dataPullCount = atnPullCount = 0;
    for (const Attached& entry : attached) {
        clkPullCount += entry.clkPull;
        dataPullCount += entry.dataPull;
        atnPullCount += entry.atnPull;
    }
}

void IECBUS::resolveLines() {
    anyDeviceClkLow = clkPullCount != 0;
    anyDeviceDataLow = dataPullCount != 0;
    anyDeviceAtnLow = atnPullCount != 0;
    clkLevel = !(anyDeviceClkLow || c64ClkLow);
    atnLevel = !(anyDeviceAtnLow || c64AtnLow);
    dataLevel = !(anyDeviceDataLow || c64DataLow);
}

void IECBUS::notifyDevices(void (Peripheral::*changed)(bool), bool asserted) {
    // A handler may attach or detach nothing, but it may re-enter the bus; index, don't iterate.
    for (size_t i = 0; i < attached.size(); ++i) (attached[i].device->*changed)(asserted);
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
        notifyDevices(&Peripheral::atnChanged, !newAtn);
    }
    if (newClk != oldClk) {
        if (cia2 != nullptr) cia2->onCLKChanged(!newClk);
        notifyDevices(&Peripheral::clkChanged, !newClk);
    }
    if (newData != oldData) {
        if (cia2 != nullptr) cia2->onDataChanged(!newData);
        notifyDevices(&Peripheral::dataChanged, !newData);
    }
}

void IECBUS::refreshSrq() {
    srqLevel = true;
    for (const Attached& entry : attached) {
        if (entry.device->srqAsserted()) {
            srqLevel = false;
            break;
        }
    }
}

void IECBUS::updateSrq() {
    refreshSrq();
    if (cia2 != nullptr) cia2->onSRQChanged(srqLevel);
}

void IECBUS::setSrqLevel(bool level) {
    catchUp();
    const bool changed = level != srqLevel;
    srqLevel = level;
    resolveLines();
    if (changed && cia2 != nullptr) cia2->onSRQChanged(level);
}

// ---- Command level ----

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
    for (size_t i = 0; i < attached.size(); ++i) attached[i].device->onUnlisten();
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
    for (size_t i = 0; i < attached.size(); ++i) attached[i].device->onUntalk();
    talker = nullptr;
    updateLines();
}

void IECBUS::sendSecondary(uint8_t deviceNumber, uint8_t secondary) {
    if (romControlledProtocol) return;
    Peripheral* device = findDevice(deviceNumber);
    if (device == nullptr) return;
    device->onSecondaryAddress(secondary);
}

// ---- Reports ----

IECBusSnapshot IECBUS::snapshot() const {
    IECBusSnapshot s;
    s.atnLevel = atnLevel;
    s.clkLevel = clkLevel;
    s.dataLevel = dataLevel;
    s.srqLevel = srqLevel;
    s.c64AtnLow = c64AtnLow;
    s.c64ClkLow = c64ClkLow;
    s.c64DataLow = c64DataLow;
    s.anyDeviceAtnLow = anyDeviceAtnLow;
    s.anyDeviceClkLow = anyDeviceClkLow;
    s.anyDeviceDataLow = anyDeviceDataLow;
    s.atnPullCount = atnPullCount;
    s.clkPullCount = clkPullCount;
    s.dataPullCount = dataPullCount;
    s.busState = busState;
    const Attached* talking = entryOf(talker);
    s.talkerDevice = talking != nullptr ? talking->number : -1;
    s.listenerCount = uint32_t(listeners.size());
    return s;
}

// ---- Saved state ----

void IECBUS::saveState(StateWriter& writer) const {
    writer.beginChunk("IEC0");
    writer.writeU32(kChunkVersion);
    writer.writeU8(static_cast<uint8_t>(busState));
    writer.writeBool(c64AtnLow);
    writer.writeBool(c64ClkLow);
    writer.writeBool(c64DataLow);
    writer.writeBool(lastClkLevel);
    const Attached* talking = entryOf(talker);
    writer.writeI32(talking != nullptr ? talking->number : -1);
    writer.writeU8(static_cast<uint8_t>(listeners.size()));
    for (Peripheral* listener : listeners) {
        const Attached* entry = entryOf(listener);
        writer.writeI32(entry != nullptr ? entry->number : -1);
    }
    writer.writeU8(static_cast<uint8_t>(attached.size()));
    for (const Attached& entry : attached) {
        writer.writeI32(entry.number);
        writer.writeBool(entry.clkPull);
        writer.writeBool(entry.dataPull);
        writer.writeBool(entry.atnPull);
    }
    writer.writeBool(romControlledProtocol);
    // Version 2: where each drive's clock stands between two of its cycles (negative while a drive
    // ran ahead to a line change), and the machine cycles a deferred drive still owes.
    for (const Attached& entry : attached) writer.writeI32(int32_t(entry.accumulator));
    writer.writeU32(deferredCycles);
    writer.endChunk();
}

bool IECBUS::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("IEC0")) return false;
    struct DevicePulls {
        int32_t number = -1;
        bool clk = false, data = false, atn = false;
        int32_t phase = 0;
    };
    uint32_t owed = 0;
    uint8_t state = 0;
    bool atn = false, clk = false, data = false, lastClk = true, romControlled = false;
    int32_t talkerNumber = -1;
    std::vector<int32_t> listenerNumbers;
    std::vector<DevicePulls> devicePulls;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        if (!reader.readU32(version) || version < 1 || version > kChunkVersion) return false;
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
        if (!reader.readBool(romControlled)) return false;
        // An older chunk: every drive clock stands on a cycle's edge.
        if (version < 2) return true;
        for (DevicePulls& pulls : devicePulls) {
            if (!reader.readI32(pulls.phase)) return false;
        }
        return reader.readU32(owed) && owed <= kMaxDeferredCycles;
    });
    if (!ok) return false;
    busState = static_cast<IECBusState>(state);
    c64AtnLow = atn;
    c64ClkLow = clk;
    c64DataLow = data;
    lastClkLevel = lastClk;
    for (Attached& entry : attached) entry.clkPull = entry.dataPull = entry.atnPull = false;
    for (const DevicePulls& pulls : devicePulls) {
        for (Attached& entry : attached) {
            if (entry.number != pulls.number) continue;
            entry.clkPull = pulls.clk;
            entry.dataPull = pulls.data;
            entry.atnPull = pulls.atn;
            // A phase outside one machine cycle's worth of drive clock is no state this bus made.
            entry.accumulator = pulls.phase > -entry.machineRate && pulls.phase < entry.machineRate ? pulls.phase : 0;
        }
    }
    deferredCycles = deferring ? owed : 0;
    recountPulls();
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
    refreshSrq();
    for (size_t i = 0; i < attached.size(); ++i) {
        attached[i].device->atnChanged(!atnLevel);
        attached[i].device->clkChanged(!clkLevel);
        attached[i].device->dataChanged(!dataLevel);
    }
    return true;
}
