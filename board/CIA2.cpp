#include "board/CIA2.h"

#include "board/CIARegisterReport.h"
#include "board/RS232Device.h"
#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "iec/IECBUS.h"
#include "video/Vic.h"

namespace {


std::string hexByte(uint8_t value) { return CIARegisterReport::hexByte(value); }
std::string hexWord(uint16_t value) { return CIARegisterReport::hexWord(value); }

const char* levelLetter(bool high) { return high ? "H" : "L"; }
const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }
const char* yesNoLower(bool condition) { return condition ? "yes" : "no"; }
const char* direction(bool output) { return output ? "output" : "input"; }

// Device numbers and secondary addresses the decoder can hold: 0-15, or $FF for none.
bool isDecoderAddress(uint8_t value) { return value <= 0x0F || value == 0xFF; }

}  // namespace

CIA2::CIA2() {
    setVideoMode(VideoMode::NTSC);
    resetDecoder();
    nmiOutput = false;
    interrupts.outputLevel = false;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA2::reset() {
    CIA6526::reset();
    nmiOutput = false;
    interrupts.outputLevel = false;
    if (cpu != nullptr) cpu->setNMILine(false, NmiSource::CIA2);
    resetDecoder();
    driveIECOutputs();
}

void CIA2::resetDecoder() {
    legacyDevice = 0xFF;
    legacySecondary = 0xFF;
    legacyListening = false;
    legacyTalking = false;
    previousClkAsserted = false;
    atnAsserted = false;
    awaitingClkAssert = false;
    skipNextClkRelease = false;
    previousSrqLevel = false;
    previousAtnAsserted = false;
    dataAsserted = true;
    legacyShift = 0;
    legacyBitCount = 0;
}

void CIA2::tickRs232(uint32_t cycles) { rs232Device->tick(cycles); }

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t CIA2::readPortA() {
    uint8_t value = static_cast<uint8_t>(pra | ~ddra);
    if (iecBus != nullptr) {
        iecBus->driveClock.catchUpForRead();  // a drive running behind answers up to what this cycle can see
        value = static_cast<uint8_t>((value & 0x3F) | (iecBus->clkLevel ? 0x40 : 0) | (iecBus->dataLevel ? 0x80 : 0));
    }
    return value;
}

uint8_t CIA2::readPortB() {
    uint8_t value = portBOutputs();
    if (rs232Device == nullptr) return value;
    const struct {
        uint8_t bit;
        bool level;
    } inputs[] = {
        {0x01, rs232Device->rxd}, {0x08, rs232Device->ri},  {0x10, rs232Device->dcd},
        {0x40, rs232Device->cts}, {0x80, rs232Device->dsr},
    };
    // Outputs, and PB6/PB7 while the timers drive them, are not inputs.
    const uint8_t driven = static_cast<uint8_t>(ddrb | ((timerA.control & CIATimer::kOutputOnPort) ? 0x40 : 0) |
                                                 ((timerB.control & CIATimer::kOutputOnPort) ? 0x80 : 0));
    for (const auto& input : inputs) {
        if (driven & input.bit) continue;
        value = static_cast<uint8_t>(input.level ? (value | input.bit) : (value & ~input.bit));
    }
    return value;
}

void CIA2::portAWritten(uint8_t outputs) {
    if (vic != nullptr) vic->bankLinesChanged(); // PA0/PA1 drive the video chip's top address lines
    updateRS232Outputs();
    driveIECOutputs();
    if (iecTraceOn()) traceIEC("PRA write=$" + hexByte(outputs));
}

void CIA2::portBWritten(uint8_t /*outputs*/) { updateRS232Outputs(); }

void CIA2::updateRS232Outputs() {
    if (rs232Device == nullptr) return;
    if (ddra & 0x04) rs232Device->setTXD((pra & 0x04) != 0);
    if (ddrb & 0x02) rs232Device->setRTS((prb & 0x02) != 0);
    if (ddrb & 0x04) rs232Device->setDTR((prb & 0x04) != 0);
}

void CIA2::setInterruptOutput(bool asserted) {
    nmiOutput = asserted;
    if (cpu != nullptr) cpu->setNMILine(asserted, NmiSource::CIA2);
}

TraceTimestamp CIA2::logTimestamp() const {
    TraceTimestamp stamp;
    if (traceManager == nullptr) return stamp;
    if (cpu != nullptr) stamp.cycles = cpu->totalCycles;
    if (vic != nullptr) {
        stamp.rasterLine = vic->rasterLine;
        stamp.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    return stamp;
}

// ---------------------------------------------------------------------------------------------
// Serial bus lines

bool CIA2::busClkReleased() const { return iecBus == nullptr || iecBus->clkLevel; }
bool CIA2::busDataReleased() const { return iecBus == nullptr || iecBus->dataLevel; }
bool CIA2::busSrqReleased() const { return iecBus == nullptr || iecBus->srqLevel; }

void CIA2::driveIECOutputs() {
    if (iecBus == nullptr) return;
    const bool atn = atnOutReleased();
    const bool clk = clkOutReleased();
    const bool data = dataOutReleased();
    iecBus->setC64Lines(atn, clk, data);
    if (iecTraceOn()) {
        traceIEC(std::string("DRIVE ATN=") + levelLetter(atn) + " CLK=" + levelLetter(clk) + " DATA=" +
                 levelLetter(data) + " PRA=$" + hexByte(pra) + " DDRA=$" + hexByte(ddra));
    }
}

void CIA2::onSRQChanged(bool high) {
    const bool falling = previousSrqLevel && !high;
    if (iecTraceOn()) traceIEC(std::string("SRQ=") + levelLetter(high) + " falling=" + (falling ? "Y" : "N"));
    if (falling) raiseInterrupt(kIcrFlag);
    previousSrqLevel = high;
}

void CIA2::onDataChanged(bool asserted) {
    dataAsserted = asserted;
    if (iecTraceOn()) traceIEC(std::string("DATA=") + (asserted ? "L" : "H"));
}

void CIA2::onATNChanged(bool asserted) {
    const bool falling = asserted && !previousAtnAsserted;
    atnAsserted = asserted;
    previousAtnAsserted = asserted;
    if (iecTraceOn()) {
        traceIEC(std::string("ATN=") + (asserted ? "L" : "H") + " falling=" + (falling ? "Y" : "N") +
                 " listen=" + (legacyListening ? "Y" : "N") + " talk=" + (legacyTalking ? "Y" : "N"));
    }
    decoderAtnStep(falling, asserted);
}

// ---------------------------------------------------------------------------------------------
// Command decoder

void CIA2::decoderAtnStep(bool falling, bool asserted) {
    if (!legacyDecodeEnabled) return;
    if (falling) {
        legacySecondary = 0xFF;
        legacyListening = false;
        legacyTalking = false;
        awaitingClkAssert = true;
        skipNextClkRelease = false;
        legacyShift = 0;
        legacyBitCount = 0;
        previousClkAsserted = !busClkReleased();
    } else if (!asserted) {
        legacyShift = 0;
        awaitingClkAssert = false;
        skipNextClkRelease = false;
        legacyBitCount = 0;
    }
}

void CIA2::onCLKChanged(bool asserted) {
    const bool releasedEdge = previousClkAsserted && !asserted;
    const bool assertedEdge = !previousClkAsserted && asserted;
    previousClkAsserted = asserted;
    if (!legacyDecodeEnabled || iecBus == nullptr || !atnAsserted) return;
    if (awaitingClkAssert) {
        if (assertedEdge) {
            awaitingClkAssert = false;
            skipNextClkRelease = true;
        }
        return;
    }
    if (!releasedEdge) return;
    if (skipNextClkRelease) {
        skipNextClkRelease = false;
        return;
    }
    // Data is valid while the talker releases CLK; DATA high is a 1, least significant bit first.
    if (iecBus->dataLevel && legacyBitCount >= 0 && legacyBitCount < 8) {
        legacyShift = static_cast<uint8_t>(legacyShift | (1u << legacyBitCount));
    }
    ++legacyBitCount;
    if (legacyBitCount != 8) return;
    const uint8_t byte = legacyShift;
    decodeCommandByte(byte);
    if (iecTraceOn()) traceIEC("CMD byte=$" + hexByte(byte));
    legacyShift = 0;
    legacyBitCount = 0;
}

IECCommandKind CIA2::classifyCommand(uint8_t command) {
    switch (command >> 4) {
    case 0xC: return IECCommandKind::OpenTalk;
    case 0xE: return IECCommandKind::Close;
    case 0xF: return IECCommandKind::Open;
    case 0x2: return IECCommandKind::Listen;
    case 0x4: return IECCommandKind::Talk;
    case 0x6: return IECCommandKind::Secondary;
    default: break;
    }
    if (command == 0x3F) return IECCommandKind::Unlisten;
    if (command == 0x5F) return IECCommandKind::Untalk;
    return IECCommandKind::Unknown;
}

void CIA2::decodeCommandByte(uint8_t command) {
    const IECCommandKind kind = classifyCommand(command);
    std::string line;
    const bool trace = iecTraceOn();
    auto deviceText = [this] { return std::to_string(legacyDevice); };
    auto addressText = [this] {
        return "dev=" + std::to_string(legacyDevice) + " sa=" + std::to_string(legacySecondary);
    };
    switch (kind) {
    case IECCommandKind::Listen:
        legacyDevice = command & 0x1F;
        legacyTalking = true;
        legacyListening = false;
        legacySecondary = 0xFF;
        if (iecBus != nullptr) iecBus->commands.listen(legacyDevice);
        if (trace) line = "LISTEN dev=" + deviceText();
        break;
    case IECCommandKind::Talk:
        legacyDevice = command & 0x1F;
        legacyListening = true;
        legacyTalking = false;
        legacySecondary = 0xFF;
        if (iecBus != nullptr) iecBus->commands.talk(legacyDevice);
        if (trace) line = "TALK dev=" + deviceText();
        break;
    case IECCommandKind::Secondary:
    case IECCommandKind::OpenTalk:
    case IECCommandKind::Open: {
        legacySecondary = command & 0x0F;
        const uint8_t device = legacyDevice;
        const uint8_t secondary = legacySecondary;
        if (iecBus != nullptr && device != 0xFF) iecBus->commands.sendSecondary(device, secondary);
        if (trace) {
            const char* name = kind == IECCommandKind::Secondary ? "SECONDARY "
                               : kind == IECCommandKind::OpenTalk ? "OPEN-TALK "
                                                                  : "OPEN ";
            line = name + addressText();
        }
        break;
    }
    case IECCommandKind::Close:
        legacySecondary = command & 0x0F;
        if (trace) line = "CLOSE " + addressText();
        break;
    case IECCommandKind::Unlisten:
        legacyTalking = false;
        if (iecBus != nullptr && legacyDevice != 0xFF) iecBus->commands.unlisten(legacyDevice);
        if (trace) line = "UNLISTEN dev=" + deviceText();
        break;
    case IECCommandKind::Untalk:
        legacyListening = false;
        if (iecBus != nullptr && legacyDevice != 0xFF) iecBus->commands.untalk(legacyDevice);
        if (trace) line = "UNTALK dev=" + deviceText();
        break;
    case IECCommandKind::Unknown:
        if (trace) line = "UNKNOWN cmd=$" + hexByte(command);
        break;
    }
    if (trace && iecTraceOn()) traceIEC(line);
}

// ---------------------------------------------------------------------------------------------
// Trace lines

bool CIA2::iecTraceOn() const {
    return traceManager != nullptr && traceManager->isCiaEnabled(2, traceBit(TraceDetail::CiaIec));
}

void CIA2::traceIEC(const std::string& body) { traceManager->traceStamped("[CIA2:IEC] " + body, logTimestamp()); }

// ---------------------------------------------------------------------------------------------
// Texts

IECLineSnapshot CIA2::captureIECLines() const {
    IECLineSnapshot snapshot;
    snapshot.pra = pra;
    snapshot.ddra = ddra;
    snapshot.atnOutReleased = atnOutReleased();
    snapshot.clkOutReleased = clkOutReleased();
    snapshot.dataOutReleased = dataOutReleased();
    snapshot.clkIn = busClkReleased();
    snapshot.dataIn = busDataReleased();
    snapshot.srqIn = busSrqReleased();
    snapshot.legacyEnabled = legacyDecodeEnabled;
    snapshot.legacyListening = legacyListening;
    snapshot.legacyTalking = legacyTalking;
    snapshot.legacySecondary = legacySecondary;
    return snapshot;
}

std::string CIA2::describeIEC() const {
    const IECLineSnapshot s = captureIECLines();
    auto released = [](bool high) { return high ? "released" : "pull-low"; };
    std::string out = "C64 CIA2 IEC:\n";
    out += "  PRA=$" + hexByte(s.pra) + "  DDRA=$" + hexByte(s.ddra) + "\n";
    out += std::string("  Outputs: ATN=") + released(s.atnOutReleased) + "  CLK=" + released(s.clkOutReleased) +
           "  DATA=" + released(s.dataOutReleased) + "\n";
    out += std::string("  Inputs: CLK=") + levelLetter(s.clkIn) + "  DATA=" + levelLetter(s.dataIn) +
           "  SRQ=" + levelLetter(s.srqIn) + "\n";
    out += std::string("  Legacy/software decode: enabled=") + yesNoLower(s.legacyEnabled) +
           " listening=" + yesNoLower(s.legacyListening) + " talking=" + yesNoLower(s.legacyTalking) +
           " sa=$" + hexByte(s.legacySecondary) + "\n";
    return out;
}

std::string CIA2::describe(const std::string& section) const {
    std::string out = CIA6526::describe(section);
    const bool all = section == "all";
    if (all || section == "rs232" || section == "serial") describeRS232(out);
    if (all || section == "vic") describeVicBank(out);
    if (all || section == "iec") describeIECState(out);
    if (all || section == "irq" || section == "nmi") describeNmi(out);
    return out;
}

void CIA2::describeRS232(std::string& out) const {
    out += "\nCIA2 RS232 mapping\n\n";
    out += std::string("  PA2 TXD: ") + direction(ddra & 0x04) + " latch=" + levelLetter(pra & 0x04) + "\n";
    out += std::string("  PB1 RTS: ") + direction(ddrb & 0x02) + " latch=" + levelLetter(prb & 0x02) + "\n";
    out += std::string("  PB2 DTR: ") + direction(ddrb & 0x04) + " latch=" + levelLetter(prb & 0x04) + "\n";
    if (rs232Device != nullptr) {
        out += "\n" + rs232Device->describe();
    } else {
        out += "\nRS232 Device: none attached\n";
    }
}

void CIA2::describeVicBank(std::string& out) const {
    out += "\nVIC-II Bank Control\n\n";
    out += "Current VIC Bank = $" + hexWord(vicBankBase()) + "\n";
    out += std::string("PA0 Bank Bit 0 latch = ") + ((pra & 0x01) ? "1" : "0") + "  direction=" +
           direction(ddra & 0x01) + "\n";
    out += std::string("PA1 Bank Bit 1 latch = ") + ((pra & 0x02) ? "1" : "0") + "  direction=" +
           direction(ddra & 0x02) + "\n";
}

void CIA2::describeIECState(std::string& out) const {
    auto line = [](bool high) { return high ? "High/released" : "Low/asserted"; };
    out += "\nLegacy/software IEC state\n\n";
    out += "Device Number = " + std::to_string(legacyDevice) + "\n";
    out += std::string("Legacy C64 talker flag   = ") + yesNo(legacyTalking) + "\n";
    out += std::string("Legacy C64 listener flag = ") + yesNo(legacyListening) + "\n";
    out += std::string("ATN Line = ") + (atnAsserted ? "Asserted (low)" : "Released (high)") + "\n";
    out += "\nCIA2 IEC output mapping\n";
    out += std::string("  PA3 ATN out  latch=") + levelLetter(pra & 0x08) + " direction=" + direction(ddra & 0x08) + "\n";
    out += std::string("  PA4 CLK out  latch=") + levelLetter(pra & 0x10) + " direction=" + direction(ddra & 0x10) + "\n";
    out += std::string("  PA5 DATA out latch=") + levelLetter(pra & 0x20) + " direction=" + direction(ddra & 0x20) + "\n";
    if (iecBus != nullptr) {
        out += "\nCIA2 IEC input lines\n";
        out += std::string("  PA6 CLK in  = ") + line(iecBus->clkLevel) + "\n";
        out += std::string("  PA7 DATA in = ") + line(iecBus->dataLevel) + "\n";
        out += std::string("  SRQ         = ") + line(iecBus->srqLevel) + "\n";
    } else {
        out += "\nIEC Bus: none attached\n";
    }
}

void CIA2::describeNmi(std::string& out) const {
    out += "\nCIA2 NMI Output\n\n";
    out += std::string("NMI asserted = ") + yesNo(nmiOutput) + "\n";
}

// ---------------------------------------------------------------------------------------------
// Save state

void CIA2::saveState(StateWriter& writer) const {
    writer.beginChunk("CIA2");
    writer.writeU32(kStateVersion);
    CIAStateFormat::writeRegisters(writer, *this);
    writer.endChunk();

    writer.beginChunk("CI2X");
    writer.writeU32(kStateVersion);
    CIAStateFormat::writeRuntime(writer, *this);
    writer.writeBool(legacyDecodeEnabled);
    writer.writeU8(legacyDevice);
    writer.writeBool(legacyListening);
    writer.writeBool(legacyTalking);
    writer.writeU8(legacySecondary);
    writer.writeBool(atnAsserted);
    writer.writeBool(awaitingClkAssert);
    writer.writeBool(skipNextClkRelease);
    writer.writeBool(previousAtnAsserted);
    writer.writeBool(previousClkAsserted);
    writer.writeBool(previousSrqLevel);
    writer.writeBool(dataAsserted);
    writer.writeU8(legacyShift);
    writer.writeI32(legacyBitCount);
    CIAStateFormat::writePipeline(writer, *this);
    writer.endChunk();
}

bool CIA2::loadState(const ChunkHeader& header, StateReader& reader) {
    if (header.tagIs("CIA2")) return loadRegisterChunk(header, reader);
    if (header.tagIs("CI2X")) return loadRuntimeChunk(header, reader);
    return false;
}

bool CIA2::loadRegisterChunk(const ChunkHeader& header, StateReader& reader) {
    reader.enterChunk(header);
    uint32_t version = 0;
    CIARegisterPayload payload;
    const bool ok = reader.readU32(version) && CIAStateFormat::isKnownVersion(version) &&
                    CIAStateFormat::readRegisters(reader, payload, version);
    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }
    CIAStateFormat::apply(*this, payload);
    if (rs232Device != nullptr) updateRS232Outputs();
    driveIECOutputs();
    reader.leaveChunk(header);
    return true;
}

bool CIA2::loadRuntimeChunk(const ChunkHeader& header, StateReader& reader) {
    reader.enterChunk(header);
    uint32_t version = 0;
    CIARuntimePayload runtime;
    struct {
        bool decodeEnabled = false;
        uint8_t device = 0xFF;
        bool listening = false;
        bool talking = false;
        uint8_t secondary = 0xFF;
        bool atn = false;
        bool awaitingClk = false;
        bool skipRelease = false;
        bool previousAtn = false;
        bool previousClk = false;
        bool previousSrq = false;
        bool data = true;
        uint8_t shift = 0;
        int32_t bitCount = 0;
    } d;
    CIAPipelinePayload pipeline;
    pipeline.todStopped = false;  // an older chunk's clock was running
    const bool ok = reader.readU32(version) && CIAStateFormat::isKnownVersion(version) &&
                    CIAStateFormat::readRuntime(reader, runtime, version) &&
                    reader.readBool(d.decodeEnabled) && reader.readU8(d.device) && reader.readBool(d.listening) &&
                    reader.readBool(d.talking) && reader.readU8(d.secondary) && reader.readBool(d.atn) &&
                    reader.readBool(d.awaitingClk) && reader.readBool(d.skipRelease) &&
                    reader.readBool(d.previousAtn) && reader.readBool(d.previousClk) &&
                    reader.readBool(d.previousSrq) && reader.readBool(d.data) && reader.readU8(d.shift) &&
                    reader.readI32(d.bitCount) && isDecoderAddress(d.device) && isDecoderAddress(d.secondary) &&
                    (version < 2 || CIAStateFormat::readPipeline(reader, pipeline, version));
    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }
    CIAStateFormat::apply(*this, runtime);
    CIAStateFormat::apply(*this, pipeline);
    legacyDecodeEnabled = d.decodeEnabled;
    legacyDevice = d.device;
    legacyListening = d.listening;
    legacyTalking = d.talking;
    legacySecondary = d.secondary;
    atnAsserted = d.atn;
    awaitingClkAssert = d.awaitingClk;
    skipNextClkRelease = d.skipRelease;
    previousAtnAsserted = d.previousAtn;
    previousClkAsserted = d.previousClk;
    previousSrqLevel = d.previousSrq;
    dataAsserted = d.data;
    legacyShift = d.shift;
    legacyBitCount = d.bitCount < 0 ? 0 : (d.bitCount > 8 ? 8 : d.bitCount);
    driveIECOutputs();
    reader.leaveChunk(header);
    afterStateLoad();
    return true;
}
