/*
 * Joins the pulls of the C64 and the attached devices into line levels and tells CIA2 and the
 * devices what changed. A change from either side is stored in the lines or in a device's entry,
 * then updateLines resolves the levels and announces the differences. Levels are true when high,
 * while the ATN, CLK and DATA callbacks take true for asserted, hence the negations. SRQ goes its
 * own way: it is worked out from the devices and reported to CIA2 as a plain level.
 */
#include "iec/IECBUS.h"

#include "iec/IECBusChunk.h"
#include "iec/Peripheral.h"

IECBUS::IECBUS() {
    // Both parts must be wired before reset(), which uses them at once; cia2 is still null here,
    // so this first reset reports nothing to it.
    commands.wire(this, &devices);
    driveClock.wire(this, &devices);
    reset();
}

void IECBUS::reset() {
    catchUp();
    commands.reset();
    srqLevel = true;
    lines.c64AtnLow = false;
    lines.c64ClkLow = false;
    lines.c64DataLow = false;
    // The devices keep their own output flags: one that still believes it pulls a line is not
    // counted again until its flag changes.
    for (IECDevice& entry : devices.entries()) {
        entry.clkPull = entry.dataPull = entry.atnPull = false;
        entry.accumulator = 0;
    }
    lines.recount(devices.entries());
    lines.resolve(*this);
    // The levels were resolved without updateLines, so CIA2 is told all four here, changed or not.
    if (cia2 != nullptr) {
        cia2->onATNChanged(!atnLevel);
        cia2->onCLKChanged(!clkLevel);
        cia2->onDataChanged(!dataLevel);
        cia2->onSRQChanged(srqLevel);
    }
    announceToDevices();
    resetDriveClocks();
}

// ---- Device table ----

void IECBUS::attach(int deviceNumber, Peripheral* peripheral) {
    if (peripheral == nullptr || devices.count(deviceNumber) != 0) return;
    catchUp();
    peripheral->deviceNumber = deviceNumber;
    devices.add(deviceNumber, peripheral);
    peripheral->setBus(this);
    driveClock.refreshSteps();
    refreshSrq();
    updateLines();
    // updateLines announces only lines that changed, so the newcomer is told all three levels
    // outright; with ATN already low it still hears atnChanged(true).
    peripheral->atnChanged(!atnLevel);
    peripheral->clkChanged(!clkLevel);
    peripheral->dataChanged(!dataLevel);
}

void IECBUS::detach(int deviceNumber) {
    if (devices.count(deviceNumber) == 0) return;
    catchUp();
    Peripheral* peripheral = devices.remove(deviceNumber);
    // The removed device's pulls went with its entry; without a recount a line it held would still
    // count as pulled.
    lines.recount(devices.entries());
    refreshSrq();
    commands.forget(peripheral);
    driveClock.refreshSteps();
    updateLines();
}

// ---- Lines ----

void IECBUS::setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased) {
    // The clock is caught up before the pulls change, and all three are stored before one
    // updateLines, so no handler sees a half-made combination.
    driveClock.catchUpForWrite();
    lines.c64AtnLow = !atnReleased;
    lines.c64ClkLow = !clkReleased;
    lines.c64DataLow = !dataReleased;
    noteC64Atn();
    updateLines();
}

void IECBUS::setC64Atn(bool released) {
    driveClock.catchUpForWrite();
    lines.c64AtnLow = !released;
    // busState is set before the lines are announced, so a handler run by the ATN change already
    // finds ATTENTION or IDLE in place.
    noteC64Atn();
    updateLines();
}

void IECBUS::setC64Clk(bool released) {
    driveClock.catchUpForWrite();
    lines.c64ClkLow = !released;
    updateLines();
}

void IECBUS::setC64Data(bool released) {
    driveClock.catchUpForWrite();
    lines.c64DataLow = !released;
    updateLines();
}

void IECBUS::setPeripheralSrq(Peripheral* peripheral, uint8_t value) {
    if (devices.entryOf(peripheral) == nullptr) return;
    // The first caller claims the talker's role, and calls from other devices are dropped while it
    // holds it; a peripheral not in the table is ignored.
    if (commands.talker == nullptr) commands.talker = peripheral;
    if (commands.talker != peripheral) return;
    peripheral->setSrqOutput(value);
    updateSrq();
    lines.resolve(*this);
}

void IECBUS::notifyDevices(void (Peripheral::*changed)(bool), bool asserted) {
    if (devicesDeaf) return;
    // A handler may attach or detach nothing, but it may re-enter the bus; index, don't iterate.
    const std::vector<IECDevice>& entries = devices.entries();
    for (size_t i = 0; i < entries.size(); ++i) (entries[i].device->*changed)(asserted);
}

void IECBUS::announceToDevices() {
    if (devicesDeaf) return;
    const std::vector<IECDevice>& entries = devices.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].device->atnChanged(!atnLevel);
        entries[i].device->clkChanged(!clkLevel);
        entries[i].device->dataChanged(!dataLevel);
    }
}

void IECBUS::updateLines() {
    const bool oldAtn = atnLevel;
    const bool oldClk = clkLevel;
    const bool oldData = dataLevel;
    lines.resolve(*this);
    // Levels are captured before any callback runs: a handler may re-enter the bus, and each line
    // is announced with the level this resolution produced.
    const bool newAtn = atnLevel;
    const bool newClk = clkLevel;
    const bool newData = dataLevel;
    if (newAtn != oldAtn) {
        if (cia2 != nullptr) cia2->onATNChanged(!newAtn);
        notifyDevices(&Peripheral::atnChanged, !newAtn);
    }
    // For example, a device pulling CLK while it is high gives oldClk true and newClk false: CIA2
    // gets onCLKChanged(true), then the devices get clkChanged(true), the puller included, unless
    // devicesDeaf is set.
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
    for (const IECDevice& entry : devices.entries()) {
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
    // The level given here overrides the devices only until the next refreshSrq, which starts
    // again from their own outputs.
    srqLevel = level;
    lines.resolve(*this);
    if (changed && cia2 != nullptr) cia2->onSRQChanged(level);
}

void IECBUS::resetDriveClocks() {
    driveClock.reset();
    lines.lastClkLevel = clkLevel;
}

// ---- Reports and saved state ----

IECBusSnapshot IECBUS::snapshot() const {
    IECBusSnapshot s;
    s.atnLevel = atnLevel;
    s.clkLevel = clkLevel;
    s.dataLevel = dataLevel;
    s.srqLevel = srqLevel;
    s.c64AtnLow = lines.c64AtnLow;
    s.c64ClkLow = lines.c64ClkLow;
    s.c64DataLow = lines.c64DataLow;
    s.anyDeviceAtnLow = lines.anyDeviceAtnLow;
    s.anyDeviceClkLow = lines.anyDeviceClkLow;
    s.anyDeviceDataLow = lines.anyDeviceDataLow;
    s.atnPullCount = lines.atnPullCount;
    s.clkPullCount = lines.clkPullCount;
    s.dataPullCount = lines.dataPullCount;
    s.busState = commands.busState;
    s.talkerDevice = devices.numberOf(commands.talker);
    s.listenerCount = uint32_t(commands.listeners.size());
    return s;
}

void IECBUS::saveState(StateWriter& writer) const { IECBusChunk::save(*this, writer); }

bool IECBUS::loadState(const ChunkHeader& header, StateReader& reader) {
    return IECBusChunk::load(*this, header, reader);
}
