#include "iec/IECBusChunk.h"

#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/IECBUS.h"
#include "iec/Peripheral.h"

bool IECBusChunk::phaseFits(int64_t phase, int64_t machineRate, int64_t driveRate) {
    return phase >= IECDriveClock::lowestPhase(driveRate) && phase < IECDriveClock::phaseLimit(machineRate, driveRate);
}

void IECBusChunk::applyNamedDevices(IECBUS& bus) {
    for (const NamedDevice& named : bus.named.devices) {
        for (IECDevice& entry : bus.devices.entries()) {
            if (entry.number != named.number) continue;
            entry.clkPull = named.clk;
            entry.dataPull = named.data;
            entry.atnPull = named.atn;
            // The device's own record of what it pulls is the bus's: a drive's chips, loaded, drive
            // the lines as they would from their registers, which is not always what the drive did
            // (a reset or the command level lets lines go behind them).
            entry.device->clkOut = named.clk;
            entry.device->dataOut = named.data;
            entry.device->atnOut = named.atn;
            // A phase outside what this drive's runs leave (a chunk of the faster standard's, or of
            // a faster drive's) starts the drive on a cycle's edge.
            entry.accumulator = phaseFits(named.phase, entry.machineRate, entry.driveRate) ? named.phase : 0;
        }
    }
}

void IECBusChunk::save(const IECBUS& bus, StateWriter& writer) {
    const IECLines& lines = bus.lines;
    const IECCommandLevel& commands = bus.commands;
    const std::vector<IECDevice>& entries = bus.devices.entries();
    writer.beginChunk("IEC0");
    writer.writeU32(kVersion);
    const IECCommandLevel::Held held = commands.held();
    writer.writeU8(static_cast<uint8_t>(held.state));
    writer.writeBool(lines.c64AtnLow);
    writer.writeBool(lines.c64ClkLow);
    writer.writeBool(lines.c64DataLow);
    writer.writeBool(lines.lastClkLevel);
    writer.writeI32(held.talker);
    writer.writeU8(static_cast<uint8_t>(held.listeners.size()));
    for (const int32_t listener : held.listeners) writer.writeI32(listener);
    writer.writeU8(static_cast<uint8_t>(entries.size()));
    for (const IECDevice& entry : entries) {
        writer.writeI32(entry.number);
        writer.writeBool(entry.clkPull);
        writer.writeBool(entry.dataPull);
        writer.writeBool(entry.atnPull);
    }
    writer.writeBool(commands.romControlledProtocol);
    // Version 2: where each drive's clock stands between two of its cycles (negative while a drive
    // ran ahead to a line change), and the machine cycles a deferred drive still owes.
    for (const IECDevice& entry : entries) writer.writeI32(int32_t(entry.accumulator));
    writer.writeU32(bus.driveClock.owedCycles());
    writer.endChunk();
}

bool IECBusChunk::load(IECBUS& bus, const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("IEC0")) return false;
    using DevicePulls = NamedDevice;
    uint32_t owed = 0;
    uint8_t state = 0;
    bool atn = false, clk = false, data = false, lastClk = true, romControlled = false;
    IECCommandLevel::Held held;
    std::vector<DevicePulls> devicePulls;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        if (!reader.readU32(version) || version < 1 || version > kVersion) return false;
        uint8_t listenerCount = 0;
        if (!reader.readU8(state) || !reader.readBool(atn) || !reader.readBool(clk) || !reader.readBool(data) ||
            !reader.readBool(lastClk) || !reader.readI32(held.talker) || !reader.readU8(listenerCount))
            return false;
        if (state > static_cast<uint8_t>(IECBusState::UNTALK)) return reader.refuse("bus state", state);
        if (held.talker != -1 && !isDeviceNumber(held.talker)) return reader.refuse("talker's device number", held.talker);
        held.listeners.resize(listenerCount);
        for (int32_t& number : held.listeners) {
            if (!reader.readI32(number)) return false;
            if (!isDeviceNumber(number)) return reader.refuse("listener's device number", number);
        }
        uint8_t deviceCount = 0;
        if (!reader.readU8(deviceCount)) return false;
        devicePulls.resize(deviceCount);
        for (size_t i = 0; i < devicePulls.size(); ++i) {
            DevicePulls& pulls = devicePulls[i];
            if (!reader.readI32(pulls.number) || !reader.readBool(pulls.clk) || !reader.readBool(pulls.data) ||
                !reader.readBool(pulls.atn))
                return false;
            // The bus lists each attached device once, in ascending order.
            if (!isDeviceNumber(pulls.number) || (i > 0 && pulls.number <= devicePulls[i - 1].number))
                return reader.refuse("device list", pulls.number);
        }
        if (!reader.readBool(romControlled)) return false;
        // An older chunk: every drive clock stands on a cycle's edge.
        if (version < 2) return true;
        for (DevicePulls& pulls : devicePulls) {
            if (!reader.readI32(pulls.phase)) return false;
            if (!phaseFits(pulls.phase, IECDriveClock::kFastestMachineRate, IECDriveClock::kFastestDriveRate))
                return reader.refuse("drive clock phase", pulls.phase);
        }
        if (!reader.readU32(owed)) return false;
        return owed <= IECDriveClock::kMaxDeferredCycles || reader.refuse("deferred drive cycle count", owed);
    });
    if (!ok) return false;
    IECLines& lines = bus.lines;
    IECCommandLevel& commands = bus.commands;
    std::vector<IECDevice>& entries = bus.devices.entries();
    held.state = static_cast<IECBusState>(state);
    lines.c64AtnLow = atn;
    lines.c64ClkLow = clk;
    lines.c64DataLow = data;
    lines.lastClkLevel = lastClk;
    for (IECDevice& entry : entries) entry.clkPull = entry.dataPull = entry.atnPull = false;
    bus.named = Named{held, std::move(devicePulls)};
    applyNamedDevices(bus);
    bus.driveClock.restoreOwedCycles(owed);
    lines.recount(entries);
    commands.romControlledProtocol = romControlled;
    commands.putBack(bus.named.held);
    // CIA2's own chunks already restored its view of the lines (and its command decoder); replaying
    // line changes into it here would corrupt that state, so only the devices hear the levels.
    bus.lines.resolve(bus);
    bus.refreshSrq();
    bus.announceToDevices();
    return true;
}

void IECBusChunk::settleNamed(IECBUS& bus) {
    applyNamedDevices(bus);
    bus.lines.recount(bus.devices.entries());
    // The devices' and CIA2's own chunks hold their view of the lines: only the levels are worked out.
    bus.lines.resolve(bus);
    bus.commands.putBack(bus.named.held);
}
