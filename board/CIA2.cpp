/*
 * Ties the shared CIA6526 logic to the serial bus, the RS-232 device, the VIC's bank select and
 * the processor's NMI. Port writes push the new line levels outwards, and port reads sample the
 * levels coming in. Bus notifications run the other way: a falling SRQ raises FLAG, while ATN, CLK
 * and DATA feed a command decoder that acts once a whole byte has arrived. State is split into a
 * register chunk and a runtime chunk, and loading either one drives the bus lines again.
 */
#include "board/CIA2.h"

#include "board/CIA2PortReport.h"
#include "board/CIARegisterReport.h"
#include "board/CIATraceStamp.h"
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

const char* levelLetter(bool high) { return high ? "H" : "L"; }

}  // namespace

CIA2::CIA2() {
    setVideoMode(VideoMode::NTSC);
    decoder.reset();
    previousSrqLevel = false;
    nmiOutput = false;
    interrupts.outputLevel = false;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA2::reset() {
    // Must come first, since driveIECOutputs below works out the lines from PRA and DDRA.
    CIA6526::reset();
    nmiOutput = false;
    interrupts.outputLevel = false;
    if (cpu != nullptr) cpu->setNMILine(false, NmiSource::CIA2);
    decoder.reset();
    // False counts as low, so the first SRQ report after a reset cannot look like a falling edge.
    previousSrqLevel = false;
    driveIECOutputs();
}

// Has no null check of its own: tick and tickDevices test rs232Device before calling.
void CIA2::tickRs232(uint32_t cycles) { rs232Device->tick(cycles); }

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t CIA2::readPortA() {
    uint8_t value = static_cast<uint8_t>(pra | ~ddra);
    if (iecBus != nullptr) {
        iecBus->driveClock.catchUpForRead();  // a drive running behind answers up to what this cycle can see
        // PA6 and PA7 take the resolved bus levels whatever DDRA says. A value of 0xFF with CLK
        // low and DATA high reads as 0xBF. Without a bus they keep the latch or floating level.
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
        // A driven bit keeps the value from portBOutputs. With DDRB 0x06 and timer A output on
        // PB6, the mask is 0x46, so CTS is ignored while RXD, RI, DCD and DSR still get through.
        if (driven & input.bit) continue;
        value = static_cast<uint8_t>(input.level ? (value | input.bit) : (value & ~input.bit));
    }
    return value;
}

void CIA2::portAWritten(uint8_t outputs) {
    if (vic != nullptr) vic->bankLinesChanged(); // PA0/PA1 drive the video chip's top address lines
    updateRS232Outputs();
    driveIECOutputs();
    // Logged after the bus is driven, so the DRIVE line comes before this one in the trace.
    if (iecTraceOn()) traceIEC("PRA write=$" + hexByte(outputs));
}

void CIA2::portBWritten(uint8_t /*outputs*/) { updateRS232Outputs(); }

void CIA2::updateRS232Outputs() {
    if (rs232Device == nullptr) return;
    // Only an output pin sends its level. Turning TXD, RTS or DTR into an input makes no call, so
    // the device is not told of a new level.
    if (ddra & 0x04) rs232Device->setTXD((pra & 0x04) != 0);
    if (ddrb & 0x02) rs232Device->setRTS((prb & 0x02) != 0);
    if (ddrb & 0x04) rs232Device->setDTR((prb & 0x04) != 0);
}

void CIA2::setInterruptOutput(bool asserted) {
    // Recorded even without a processor, because the NMI report reads this flag.
    nmiOutput = asserted;
    if (cpu != nullptr) cpu->setNMILine(asserted, NmiSource::CIA2);
}

TraceTimestamp CIA2::logTimestamp() const { return CIATraceStamp::of(traceManager, cpu, vic); }

// ---------------------------------------------------------------------------------------------
// Serial bus lines

bool CIA2::busClkReleased() const { return iecBus == nullptr || iecBus->clkLevel; }
// A missing bus counts as a released line, here as for CLK and SRQ.
bool CIA2::busDataReleased() const { return iecBus == nullptr || iecBus->dataLevel; }
bool CIA2::busSrqReleased() const { return iecBus == nullptr || iecBus->srqLevel; }

void CIA2::driveIECOutputs() {
    if (iecBus == nullptr) return;
    const bool atn = atnOutReleased();
    const bool clk = clkOutReleased();
    const bool data = dataOutReleased();
    // All three levels go over in one call, so the bus gets them as one change. PRA 0x08 with DDRA
    // 0x38 pulls ATN low and releases CLK and DATA.
    iecBus->setC64Lines(atn, clk, data);
    if (iecTraceOn()) {
        traceIEC(std::string("DRIVE ATN=") + levelLetter(atn) + " CLK=" + levelLetter(clk) + " DATA=" +
                 levelLetter(data) + " PRA=$" + hexByte(pra) + " DDRA=$" + hexByte(ddra));
    }
}

void CIA2::onSRQChanged(bool high) {
    // SRQ is reported even when unchanged, so the stored level is what finds the edge: high, high,
    // low, low raises FLAG once.
    const bool falling = previousSrqLevel && !high;
    if (iecTraceOn()) traceIEC(std::string("SRQ=") + levelLetter(high) + " falling=" + (falling ? "Y" : "N"));
    if (falling) raiseInterrupt(kIcrFlag);
    previousSrqLevel = high;
}

void CIA2::onDataChanged(bool asserted) {
    // DATA is only recorded here; no decoding step starts from it.
    decoder.dataAsserted = asserted;
    if (iecTraceOn()) traceIEC(std::string("DATA=") + (asserted ? "L" : "H"));
}

void CIA2::onATNChanged(bool asserted) {
    // Used by the trace line alone, and taken before atnChanged receives the new level.
    const bool falling = asserted && !decoder.previousAtnAsserted;
    if (iecTraceOn()) {
        traceIEC(std::string("ATN=") + (asserted ? "L" : "H") + " falling=" + (falling ? "Y" : "N") +
                 " listen=" + (decoder.listening ? "Y" : "N") + " talk=" + (decoder.talking ? "Y" : "N"));
    }
    decoder.atnChanged(asserted, busClkReleased());
}

void CIA2::onCLKChanged(bool asserted) {
    uint8_t byte = 0;
    // Nothing further happens until clkChanged returns true with a byte in its last argument.
    if (!decoder.clkChanged(asserted, iecBus, byte)) return;
    const bool trace = iecTraceOn();
    const std::string line = decoder.decodeCommandByte(byte, iecBus, trace);
    // Printed only if tracing was on before decoding, when the text was asked for, and still is
    // afterwards.
    if (trace && iecTraceOn()) traceIEC(line);
    if (iecTraceOn()) traceIEC("CMD byte=$" + hexByte(byte));
    decoder.byteTaken();
}

// ---------------------------------------------------------------------------------------------
// Trace lines

bool CIA2::iecTraceOn() const {
    return traceManager != nullptr && traceManager->isCiaEnabled(2, traceBit(TraceDetail::CiaIec));
}

// Uses traceManager unchecked, so call it only after iecTraceOn has returned true.
void CIA2::traceIEC(const std::string& body) { traceManager->traceStamped("[CIA2:IEC] " + body, logTimestamp()); }

// ---------------------------------------------------------------------------------------------
// Texts

std::string CIA2::describe(const std::string& section) const { return CIA2PortReport(*this).describe(section); }

std::string CIA2::describeIEC() const { return CIA2PortReport(*this).describeIEC(); }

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
    // The SRQ level travels inside the decoder's part of the chunk and returns as
    // saved.previousSrq.
    decoder.save(writer, previousSrqLevel);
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
    // Brings the RS-232 outputs, and then the bus, into line with the registers just loaded.
    if (rs232Device != nullptr) updateRS232Outputs();
    driveIECOutputs();
    reader.leaveChunk(header);
    return true;
}

bool CIA2::loadRuntimeChunk(const ChunkHeader& header, StateReader& reader) {
    reader.enterChunk(header);
    uint32_t version = 0;
    CIARuntimePayload runtime;
    IECCommandDecoder::Saved saved;
    CIAPipelinePayload pipeline;
    pipeline.todStopped = false;  // an older chunk's clock was running
    // A version 1 chunk ends after the decoder's part, so the pipeline then keeps its defaults.
    // Any failure leaves before the first apply, with the chip unchanged.
    const bool ok = reader.readU32(version) && CIAStateFormat::isKnownVersion(version) &&
                    CIAStateFormat::readRuntime(reader, runtime, version) &&
                    IECCommandDecoder::read(reader, saved) &&
                    (version < 2 || CIAStateFormat::readPipeline(reader, pipeline, version));
    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }
    CIAStateFormat::apply(*this, runtime);
    CIAStateFormat::apply(*this, pipeline);
    decoder.apply(saved);
    // The next SRQ report is compared with the level at saving time, so a line that was low then
    // and still is raises no FLAG.
    previousSrqLevel = saved.previousSrq;
    // Follows the decoder and SRQ restore, so a bus notification set off by driving the lines
    // meets the loaded state.
    driveIECOutputs();
    reader.leaveChunk(header);
    afterStateLoad();
    return true;
}
