#include "board/CIA2.h"

#include <limits>

#include "board/CIAChunkFields.h"
#include "board/CIARegisters.h"
#include "board/CIATime.h"
#include "board/RS232Device.h"
#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/Logger.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "iec/IECBUS.h"
#include "video/Vic.h"

namespace {

constexpr uint8_t kStart = 0x01;
constexpr uint8_t kOneShot = 0x08;
constexpr uint8_t kForceLoad = 0x10;

const char* const kTodUnitNames[4] = {"1/10", "seconds", "minutes", "hours"};

}  // namespace

CIA2::CIA2() = default;

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA2::reset() {
    wake();
    todLatched = todAlarmWrite = todAlarmFired = clockWrittenToAlarm = false;
    todCycles = 0;
    legacyDevice = legacySecondary = 0xFF;
    legacyListener = legacyTalker = false;
    clkAsserted = atnAsserted = atnLastSeen = false;
    awaitFirstClock = skipNextRelease = false;
    srqLevel = false;
    dataAsserted = true;
    legacyShift = 0;
    legacyBitCount = 0;
    pra = 0x07;
    prb = 0xFF;
    ddra = ddrb = 0;
    timerALatch = timerBLatch = timerA = timerB = 0;
    pendingCntEdges = pendingTimerAUnderflows = 0;
    cra = crb = 0;
    timerASnapshot = timerBSnapshot = 0;
    timerASnapshotValid = timerBSnapshotValid = false;
    icrMask = icrFlags = 0;
    nmiOutput = false;
    sdr = 0xFF;
    cntLevel = cntLastLevel = true;
    driveIECOutputs();
    loggingEnabled = false;
    // Clock and alarm both stand at 0:00:00.0; the alarm fires only when the clock comes round to it.
    tod = {};
    todAlarm = {};
    todLatch = {};
}

void CIA2::setVideoMode(VideoMode mode) {
    wake();
    videoMode = mode;
    todPeriod = mode != VideoMode::NTSC ? kTenthPeriodPal : kTenthPeriodNtsc;
}

void CIA2::tickSteps(uint32_t cycles) {
    // Most steps only count running timers that stay above zero; the full counting is for the rest.
    if ((cra & 0x21) == kStart) {
        if (timerA > cycles) {
            timerA = static_cast<uint16_t>(timerA - cycles);
        } else {
            tickTimerA(cycles);
        }
    }
    if ((crb & 0x61) == kStart && timerB > cycles) {
        timerB = static_cast<uint16_t>(timerB - cycles);
    } else {
        tickTimerB(cycles);
    }
    todCycles += cycles;
    while (todCycles >= todPeriod) {
        todCycles -= todPeriod;
        alarmForWrittenClock();
        advanceTod();
        checkAlarm();
    }
    if (rs232 != nullptr) rs232->tick(cycles);
    // Pending timer-B events were all taken above (or timer B stopped), and new ones come only from
    // a timer-A underflow or a CNT edge, neither of which a quiet stretch holds.
    quiet.measure(cra, timerA, crb, timerB, todCycles, todPeriod);
}

// ---------------------------------------------------------------------------------------------
// Timers

// Counts the step's cycles by underflows (the counter of 0 takes 65536); a one-shot stops with the
// latch in the counter and the rest of the step uncounted. Timer A never counts CNT.
void CIA2::tickTimerA(uint32_t cycles) {
    if (cycles == 0 || (cra & 0x21) != kStart) return;
    uint32_t left = cycles;
    while (left > 0) {
        const uint32_t distance = timerA == 0 ? 0x10000u : timerA;
        if (left < distance) {
            timerA = static_cast<uint16_t>(distance - left);
            return;
        }
        left -= distance;
        timerA = timerALatch;
        const bool oneShot = (cra & kOneShot) != 0;
        if (oneShot) cra &= static_cast<uint8_t>(~kStart);
        icrFlags |= 0x01;
        updateNmiOutput();
        traceTimer('A', timerA);
        traceIrq();
        if ((crb & 0x40) && pendingTimerAUnderflows != std::numeric_limits<uint32_t>::max()) ++pendingTimerAUnderflows;
        if (oneShot) return;
    }
}

void CIA2::tickTimerB(uint32_t cycles) {
    if (!(crb & kStart)) return;
    if (crb & 0x40) {
        pendingTimerAUnderflows -= countTimerB(pendingTimerAUnderflows);
    } else if (crb & 0x20) {
        pendingCntEdges -= countTimerB(pendingCntEdges);
    } else {
        countTimerB(cycles);
    }
}

// Counts up to `count` events and returns how many were taken: all of them, or those up to a
// one-shot underflow. Whole periods of a continuous timer are skipped by arithmetic, so a pending
// count of billions costs no more than a handful.
uint32_t CIA2::countTimerB(uint32_t count) {
    uint32_t left = count;
    while (left > 0) {
        const uint32_t distance = timerB == 0 ? 0x10000u : timerB;
        if (left < distance) {
            timerB = static_cast<uint16_t>(distance - left);
            return count;
        }
        left -= distance;
        timerB = 1;
        timerBUnderflow();
        if (!(crb & kStart)) return count - left;
        const uint32_t period = timerBLatch == 0 ? 0x10000u : timerBLatch;
        if (left >= period) {
            // Further whole periods end where this one did: the same flag, reloaded from the latch.
            left %= period;
            timerB = 1;
            timerBUnderflow();
        }
    }
    return count;
}

void CIA2::timerBUnderflow() {
    icrFlags |= 0x02;
    updateNmiOutput();
    traceTimer('B', timerB);
    traceIrq();
    if (crb & kOneShot) {
        crb &= static_cast<uint8_t>(~kStart);
        timerB = 0;
    } else {
        timerB = timerBLatch;
    }
}

void CIA2::setCNT(bool level) {
    wake();
    const bool falling = cntLastLevel && !level;
    if (traceOn(traceBit(TraceDetail::CiaCnt))) {
        traceLine(std::string("[CIA2:CNT] level=") + (level ? "H" : "L") + " falling=" + (falling ? "Y" : "N"));
    }
    cntLevel = cntLastLevel = level;
    if (falling && pendingCntEdges != std::numeric_limits<uint32_t>::max()) ++pendingCntEdges;
}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA2::updateNmiOutput() {
    nmiOutput = (icrFlags & icrMask & 0x1F) != 0;
    if (cpu != nullptr) cpu->setNMILine(nmiOutput);
}

void CIA2::setInterruptMask(uint8_t mask) {
    wake();
    icrMask = mask & 0x1F;
    updateNmiOutput();
}

uint8_t CIA2::readInterruptControl() {
    uint8_t value = icrFlags & 0x1F;
    if (icrFlags & icrMask & 0x1F) value |= 0x80;
    icrFlags &= 0xE0;
    if (value & 0x04) todAlarmFired = false;
    nmiOutput = false;
    if (cpu != nullptr) cpu->setNMILine(false);
    return value;
}

void CIA2::writeInterruptControl(uint8_t value) {
    const uint8_t bits = value & 0x1F;
    if (value & 0x80) {
        icrMask |= bits;
    } else {
        icrMask &= static_cast<uint8_t>(~bits);
    }
    updateNmiOutput();
    if (traceOn(traceBit(TraceDetail::CiaIrq))) {
        traceLine("[CIA2:IRQ] IER write value=$" + ciaHexByte(value) + " newIER=$" + ciaHexByte(icrMask));
    }
}

// ---------------------------------------------------------------------------------------------
// Time of day

void CIA2::advanceTod() { todAdvanceTenth(tod); }

// A clock written equal to the alarm raises it at the next tenth, before the clock moves on from it.
void CIA2::alarmForWrittenClock() {
    if (!clockWrittenToAlarm) return;
    clockWrittenToAlarm = false;
    checkAlarm();
}

void CIA2::checkAlarm() {
    if (tod != todAlarm) {
        todAlarmFired = false;
        return;
    }
    if (todAlarmFired) return;
    todAlarmFired = true;
    icrFlags |= 0x04;
    updateNmiOutput();
    if (traceOn(traceBit(TraceDetail::CiaIrq))) traceLine("[CIA2:TOD] alarm hit clock=" + todText(tod));
    traceIrq();
}

void CIA2::traceTodLatch() {
    todLatch = tod;
    todLatched = true;
    if (traceOn(traceBit(TraceDetail::CiaIrq))) traceLine("[CIA2:TOD] latch clock=" + todText(todLatch));
}

uint8_t CIA2::readTod(unsigned reg) {
    return todReadRegister(reg - 8, tod, todLatch, todLatched, [this] { traceTodLatch(); });
}

void CIA2::writeTod(unsigned reg, uint8_t value) {
    const unsigned unit = reg - 8;
    const bool toAlarm =
        todWriteRegister(unit, value, todAlarmWrite, tod, todAlarm, todLatch, todLatched, todAlarmFired);
    if (!toAlarm) clockWrittenToAlarm = tod == todAlarm;
    if (!traceOn(traceBit(TraceDetail::CiaIrq))) return;
    traceLine(std::string("[CIA2:TOD] ") + (toAlarm ? "alarm " : "clock ") + kTodUnitNames[unit] + " write raw=$" +
              ciaHexByte(value) + (toAlarm ? " alarm=" + todText(todAlarm) : " clock=" + todText(tod)));
}

// ---------------------------------------------------------------------------------------------
// Registers

uint8_t CIA2::readRegister(uint16_t address) {
    wake();
    if (address < kBase || address > kBase + 15) return 0xFF;
    switch (address - kBase) {
    case 0: return readPortA();
    case 1: return readPortB();
    case 2: return ddra;
    case 3: return ddrb;
    case 4:
    case 5: return timerReadByte(address & 1, timerA, timerASnapshot, timerASnapshotValid);
    case 6:
    case 7: return timerReadByte(address & 1, timerB, timerBSnapshot, timerBSnapshotValid);
    case 8:
    case 9:
    case 10:
    case 11: return readTod(address - kBase);
    case 12: return sdr;
    case 13: return readInterruptControl();
    case 14: return cra & 0x7F;
    default: return crb & 0x6F;
    }
}

void CIA2::writeRegister(uint16_t address, uint8_t value) {
    wake();
    if (address < kBase || address > kBase + 15) return;
    const unsigned reg = address - kBase;
    switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3: writePort(reg, value); return;
    case 4:
    case 5:
    case 6:
    case 7: {
        uint16_t& latch = reg < 6 ? timerALatch : timerBLatch;
        timerWriteLatchByte(latch, reg & 1, value);
        if (traceOn(traceBit(TraceDetail::CiaTimer))) {
            static const char* const names[4] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
            traceLine(std::string("[CIA2:TIMER] ") + names[reg - 4] + " write=$" + ciaHexByte(value) + " latch=$" +
                      ciaHexWord(latch));
        }
        return;
    }
    case 8:
    case 9:
    case 10:
    case 11: writeTod(reg, value); return;
    case 12: sdr = value; return;
    case 13: writeInterruptControl(value); return;
    case 14: writeControlA(value); return;
    default: writeControlB(value); return;
    }
}

// A force load fills the counter but leaves the interrupt flag as it is.
void CIA2::writeControlA(uint8_t value) {
    if (value & kForceLoad) timerA = timerALatch;
    if ((value & kStart) && !(cra & kStart)) timerA = timerALatch;
    cra = value & 0x6F;
    if (traceOn(traceBit(TraceDetail::CiaTimer))) {
        traceLine("[CIA2:TIMER] CRA write=$" + ciaHexByte(value) + " latched=$" + ciaHexByte(cra) + " timerA=$" +
                  ciaHexWord(timerA));
    }
}

void CIA2::writeControlB(uint8_t value) {
    todAlarmWrite = (value & 0x80) != 0;
    if (todAlarmWrite) todAlarmFired = false;
    if (value & kForceLoad) timerB = timerBLatch;
    if ((value & kStart) && !(crb & kStart)) timerB = timerBLatch;
    crb = value & 0xEF;
    if (traceOn(traceBit(TraceDetail::CiaTimer))) {
        traceLine("[CIA2:TIMER] CRB write=$" + ciaHexByte(value) + " latched=$" + ciaHexByte(crb) + " timerB=$" +
                  ciaHexWord(timerB) + " alarmMode=" + (todAlarmWrite ? "Y" : "N"));
    }
}

// ---------------------------------------------------------------------------------------------
// Ports: VIC bank, serial bus, RS-232

uint8_t CIA2::readPortA() {
    uint8_t value = static_cast<uint8_t>((pra & ddra) | ~ddra);
    if (iecBus != nullptr) {
        iecBus->catchUp();  // a drive running behind answers up to this cycle
        value = static_cast<uint8_t>((value & 0x3F) | (iecBus->clkLevel ? 0x40 : 0) | (iecBus->dataLevel ? 0x80 : 0));
    }
    return value;
}

uint8_t CIA2::readPortB() {
    uint8_t value = static_cast<uint8_t>((prb & ddrb) | ~ddrb);
    if (rs232 == nullptr) return value;
    const struct {
        uint8_t bit;
        bool level;
    } inputs[] = {
        {0x01, rs232->rxd}, {0x08, rs232->ri}, {0x10, rs232->dcd}, {0x40, rs232->cts}, {0x80, rs232->dsr},
    };
    for (const auto& input : inputs) {
        if (ddrb & input.bit) continue;
        value = static_cast<uint8_t>(input.level ? (value | input.bit) : (value & ~input.bit));
    }
    return value;
}

void CIA2::writePort(unsigned reg, uint8_t value) {
    switch (reg) {
    case 0:
        pra = value;
        updateRS232Outputs();
        driveIECOutputs();
        if (loggingEnabled && logger != nullptr) {
            logger->log(LogLevel::INFO, "Updated Port A in CIA2 to: " + std::to_string(value) +
                                            " giving effective value: " + std::to_string(pra));
        }
        if (iecTraceOn()) traceIec("PRA write=$" + ciaHexByte(value));
        return;
    case 1:
        prb = value;
        updateRS232Outputs();
        return;
    case 2:
        ddra = value;
        updateRS232Outputs();
        driveIECOutputs();
        if (iecTraceOn()) traceIec("DDRA write=$" + ciaHexByte(value));
        return;
    default:
        ddrb = value;
        updateRS232Outputs();
        return;
    }
}

void CIA2::updateRS232Outputs() {
    if (rs232 == nullptr) return;
    if (ddra & 0x04) rs232->setTXD((pra & 0x04) != 0);
    if (ddrb & 0x02) rs232->setRTS((prb & 0x02) != 0);
    if (ddrb & 0x04) rs232->setDTR((prb & 0x04) != 0);
}

void CIA2::captureIECLines(CIA2IecSnapshot& snapshot) const {
    const uint8_t pulled = static_cast<uint8_t>(ddra & pra);
    snapshot.pra = pra;
    snapshot.ddra = ddra;
    snapshot.atnOut = (pulled & 0x08) ? 0 : 1;
    snapshot.clkOut = (pulled & 0x10) ? 0 : 1;
    snapshot.dataOut = (pulled & 0x20) ? 0 : 1;
    snapshot.clkIn = iecBus == nullptr || iecBus->clkLevel ? 1 : 0;
    snapshot.dataIn = iecBus == nullptr || iecBus->dataLevel ? 1 : 0;
    snapshot.srqIn = iecBus == nullptr || iecBus->srqLevel ? 1 : 0;
    snapshot.legacyDecodeEnabled = legacyDecodeEnabled ? 1 : 0;
    snapshot.legacyListener = legacyListener ? 1 : 0;
    snapshot.legacyTalker = legacyTalker ? 1 : 0;
    snapshot.legacySecondary = legacySecondary;
}

// ---------------------------------------------------------------------------------------------
// Trace

TraceTimestamp CIA2::logTimestamp() const { return ciaTraceStamp(traceManager, cpu, vic); }

bool CIA2::traceOn(uint64_t detailBit) const {
    return traceManager != nullptr && traceManager->isCiaEnabled(2, detailBit);
}

bool CIA2::iecTraceOn() const { return traceOn(traceBit(TraceDetail::CiaIec)); }

void CIA2::traceLine(const std::string& text) const { traceManager->traceStamped(text, logTimestamp()); }

void CIA2::traceIec(const std::string& body) const { traceLine("[CIA2:IEC] " + body); }

void CIA2::traceIrq() const {
    if (!traceOn(traceBit(TraceDetail::CiaIrq))) return;
    traceManager->traceCiaIrq(2, icrFlags, nmiOutput, logTimestamp());
}

void CIA2::traceTimer(char timer, uint16_t value) const {
    if (!traceOn(traceBit(TraceDetail::CiaTimer))) return;
    traceManager->traceCiaTimer(2, timer, value, true, logTimestamp());
}

// ---------------------------------------------------------------------------------------------
// Saved state

void CIA2::saveState(StateWriter& writer) const {
    writer.beginChunk("CIA2");
    writeCiaRegisterFields(writer, registerFieldsOf(*this));
    writer.endChunk();

    writer.beginChunk("CI2X");
    writeCiaRuntimeFields(writer, runtimeFieldsOf(*this));
    writer.writeBool(cntLevel);
    writer.writeBool(cntLastLevel);
    writer.writeBool(legacyDecodeEnabled);
    writer.writeU8(legacyDevice);
    writer.writeBool(legacyListener);
    writer.writeBool(legacyTalker);
    writer.writeU8(legacySecondary);
    writer.writeBool(atnAsserted);
    writer.writeBool(awaitFirstClock);
    writer.writeBool(skipNextRelease);
    writer.writeBool(atnLastSeen);
    writer.writeBool(clkAsserted);
    writer.writeBool(srqLevel);
    writer.writeBool(dataAsserted);
    writer.writeU8(legacyShift);
    writer.writeI32(legacyBitCount);
    writer.writeU32(pendingCntEdges);
    writer.writeU32(pendingTimerAUnderflows);
    writer.endChunk();
}

bool CIA2::loadState(const ChunkHeader& header, StateReader& reader) {
    wake();
    if (header.tagIs("CIA2")) {
        CiaRegisterFields fields;
        if (!reader.readChunk(header, [&] { return readCiaRegisterFields(reader, fields); })) return false;
        putRegisterFields(*this, fields);
        updateRS232Outputs();
        driveIECOutputs();
        updateNmiOutput();
        return true;
    }
    if (!header.tagIs("CI2X")) return false;
    struct {
        CiaRuntimeFields common;
        bool cntLevel, cntLastLevel, legacyDecodeEnabled, legacyListener, legacyTalker, atnAsserted, awaitFirstClock,
            skipNextRelease, atnLastSeen, clkAsserted, srqLevel, dataAsserted;
        uint8_t legacyDevice, legacySecondary, legacyShift;
        int32_t legacyBitCount;
        uint32_t pendingCntEdges, pendingTimerAUnderflows;
    } in{};
    const bool ok = reader.readChunk(header, [&] {
        return readCiaRuntimeFields(reader, in.common) && reader.readBool(in.cntLevel) &&
               reader.readBool(in.cntLastLevel) && reader.readBool(in.legacyDecodeEnabled) &&
               reader.readU8(in.legacyDevice) && reader.readBool(in.legacyListener) &&
               reader.readBool(in.legacyTalker) && reader.readU8(in.legacySecondary) &&
               reader.readBool(in.atnAsserted) && reader.readBool(in.awaitFirstClock) &&
               reader.readBool(in.skipNextRelease) && reader.readBool(in.atnLastSeen) &&
               reader.readBool(in.clkAsserted) && reader.readBool(in.srqLevel) && reader.readBool(in.dataAsserted) &&
               reader.readU8(in.legacyShift) && reader.readI32(in.legacyBitCount) &&
               reader.readU32(in.pendingCntEdges) && reader.readU32(in.pendingTimerAUnderflows);
    });
    if (!ok) return false;
    putRuntimeFields(*this, in.common);
    cntLevel = in.cntLevel;
    cntLastLevel = in.cntLastLevel;
    legacyDecodeEnabled = in.legacyDecodeEnabled;
    legacyDevice = in.legacyDevice;
    legacyListener = in.legacyListener;
    legacyTalker = in.legacyTalker;
    legacySecondary = in.legacySecondary;
    atnAsserted = in.atnAsserted;
    awaitFirstClock = in.awaitFirstClock;
    skipNextRelease = in.skipNextRelease;
    atnLastSeen = in.atnLastSeen;
    clkAsserted = in.clkAsserted;
    srqLevel = in.srqLevel;
    dataAsserted = in.dataAsserted;
    legacyShift = in.legacyShift;
    legacyBitCount = in.legacyBitCount < 0 ? 0 : (in.legacyBitCount > 8 ? 8 : in.legacyBitCount);
    pendingCntEdges = in.pendingCntEdges;
    pendingTimerAUnderflows = in.pendingTimerAUnderflows;
    driveIECOutputs();
    return true;
}
