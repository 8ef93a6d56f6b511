#include "board/CIA2.h"

#include <limits>

#include "board/CIAChunkFields.h"
#include "board/CIARegisters.h"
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

}  // namespace

CIA2::CIA2() = default;

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA2::reset() {
    wake();
    tod.clear();
    tod.cycles = 0;
    decoder.reset();
    srqLevel = false;
    pra = 0x07;
    prb = 0xFF;
    ddra = ddrb = 0;
    timerALatch = timerBLatch = timerA = timerB = 0;
    timerAHold = timerBHold = false;
    pendingCntEdges = pendingTimerAUnderflows = 0;
    cra = crb = 0;
    timerASnapshot = timerBSnapshot = 0;
    timerASnapshotValid = timerBSnapshotValid = false;
    icr.mask = icr.flags = 0;
    nmiOutput = false;
    sdr = 0xFF;
    cntLevel = cntLastLevel = true;
    driveIECOutputs();
    loggingEnabled = false;
    // Clock and alarm both stand at 0:00:00.0; the alarm fires only when the clock comes round to it.
    tod.alarm = {};
}

void CIA2::setVideoMode(VideoMode mode) {
    wake();
    videoMode = mode;
    tod.setVideoMode(mode);
}

void CIA2::tickSteps(uint32_t cycles) {
    // Most steps only count running timers that stay above zero; the full counting is for the rest.
    // A kept cycle after a load belongs to the step right after it, whatever the timer does then.
    if ((cra & 0x21) == kStart) {
        if (timerA > cycles && !timerAHold) {
            timerA = static_cast<uint16_t>(timerA - cycles);
        } else {
            tickTimerA(cycles);
        }
    } else {
        timerAHold = false;
    }
    if ((crb & 0x61) == kStart && timerB > cycles && !timerBHold) {
        timerB = static_cast<uint16_t>(timerB - cycles);
    } else {
        tickTimerB(cycles);
    }
    tod.count(cycles, [this] {
        icr.flags |= 0x04;
        updateNmiOutput();
        const CIATraceOutput out = trace();
        if (out.on(traceBit(TraceDetail::CiaIrq))) out.line("[CIA2:TOD] alarm hit clock=" + todText(tod.time));
        traceIrq();
    });
    if (rs232 != nullptr) rs232->tick(cycles);
    // Pending timer-B events were all taken above (or timer B stopped), and new ones come only from
    // a timer-A underflow or a CNT edge, neither of which a quiet stretch holds.
    quiet.measure(cra, timerA, crb, timerB, tod.cycles, tod.period);
    // A kept cycle is no plain count: the next step runs in full.
    if (timerAHold || timerBHold) quiet.end();
}

// ---------------------------------------------------------------------------------------------
// Timers

// Counts the step's cycles by underflows, as the 6526 counts (see timerCyclesToUnderflow; the free
// KERNAL times tape pulses in periods of a latch of 3, four cycles). A one-shot stops with the latch
// in the counter and the rest of the step uncounted. Timer A never counts CNT.
void CIA2::tickTimerA(uint32_t cycles) {
    if ((cra & 0x21) != kStart) return;
    uint32_t left = cycles;
    while (left > 0) {
        const uint32_t distance = timerCyclesToUnderflow(timerA, timerAHold);
        if (left < distance) {
            timerCountCycles(timerA, timerAHold, left);
            return;
        }
        left -= distance;
        timerA = timerALatch;
        const bool oneShot = (cra & kOneShot) != 0;
        if (oneShot) cra &= static_cast<uint8_t>(~kStart);
        timerAHold = !oneShot;
        icr.flags |= 0x01;
        updateNmiOutput();
        trace().timer('A', timerA);
        traceIrq();
        if ((crb & 0x40) && pendingTimerAUnderflows != std::numeric_limits<uint32_t>::max()) ++pendingTimerAUnderflows;
        if (oneShot) return;
    }
}

void CIA2::tickTimerB(uint32_t cycles) {
    if (!(crb & kStart)) {
        timerBHold = false;
        return;
    }
    if (crb & 0x40) {
        pendingTimerAUnderflows -= countTimerB(pendingTimerAUnderflows, false);
    } else if (crb & 0x20) {
        pendingCntEdges -= countTimerB(pendingCntEdges, false);
    } else {
        countTimerB(cycles, true);
    }
}

// Counts up to `count` cycles (`everyCycle`, as timer A counts them) or events, and returns how many
// were taken: all of them, or those up to a one-shot underflow. An event that finds the counter at 0
// runs it out, so a latch L runs out at every (L + 1)th event, as on the 6526. Whole periods of a
// continuous timer are skipped by arithmetic, so a pending count of billions costs no more than a
// handful.
uint32_t CIA2::countTimerB(uint32_t count, bool everyCycle) {
    if (!everyCycle) timerBHold = false;
    uint32_t left = count;
    while (left > 0) {
        const uint32_t distance = everyCycle ? timerCyclesToUnderflow(timerB, timerBHold) : uint32_t(timerB) + 1;
        if (left < distance) {
            timerCountCycles(timerB, timerBHold, left);
            return count;
        }
        left -= distance;
        timerB = 0;
        timerBUnderflow();
        if (!(crb & kStart)) return count - left;
        timerBHold = everyCycle;
        const uint32_t period = uint32_t(timerBLatch) + 1;
        if (left >= period) {
            // Further whole periods end where this one did: the same flag, reloaded from the latch.
            left %= period;
            timerB = 0;
            timerBUnderflow();
        }
    }
    return count;
}

// Timer B ran out (its counter stands at 0): a one-shot stops there, a continuous timer reloads.
void CIA2::timerBUnderflow() {
    icr.flags |= 0x02;
    updateNmiOutput();
    trace().timer('B', timerB);
    traceIrq();
    if (crb & kOneShot) {
        crb &= static_cast<uint8_t>(~kStart);
        timerBHold = false;
    } else {
        timerB = timerBLatch;
    }
}

void CIA2::setCNT(bool level) {
    wake();
    const bool falling = cntLastLevel && !level;
    if (trace().on(traceBit(TraceDetail::CiaCnt))) {
        trace().line(std::string("[CIA2:CNT] level=") + (level ? "H" : "L") + " falling=" + (falling ? "Y" : "N"));
    }
    cntLevel = cntLastLevel = level;
    if (falling && pendingCntEdges != std::numeric_limits<uint32_t>::max()) ++pendingCntEdges;
}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA2::updateNmiOutput() {
    nmiOutput = icr.active();
    if (cpu != nullptr) cpu->setNMILine(nmiOutput);
}

void CIA2::setInterruptMask(uint8_t mask) {
    wake();
    icr.mask = mask & 0x1F;
    updateNmiOutput();
}

void CIA2::writeInterruptControl(uint8_t value) {
    icr.writeMask(value);
    updateNmiOutput();
    if (trace().on(traceBit(TraceDetail::CiaIrq))) {
        trace().line("[CIA2:IRQ] IER write value=$" + ciaHexByte(value) + " newIER=$" + ciaHexByte(icr.mask));
    }
}

// ---------------------------------------------------------------------------------------------
// Time of day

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
    case 11:
        return tod.read(address - kBase - 8, [this] {
            tod.freeze();
            const CIATraceOutput out = trace();
            if (out.on(traceBit(TraceDetail::CiaIrq))) out.line("[CIA2:TOD] latch clock=" + todText(tod.latch));
        });
    case 12: return sdr;
    case 13: {
        // The read clears the flags (and with the alarm's its latch) and releases NMI.
        const uint8_t value = icr.take();
        if (value & 0x04) tod.alarmFired = false;
        nmiOutput = false;
        if (cpu != nullptr) cpu->setNMILine(false);
        return value;
    }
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
        if (trace().on(traceBit(TraceDetail::CiaTimer))) {
            static const char* const names[4] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
            trace().line(std::string("[CIA2:TIMER] ") + names[reg - 4] + " write=$" + ciaHexByte(value) + " latch=$" +
                      ciaHexWord(latch));
        }
        return;
    }
    case 8:
    case 9:
    case 10:
    case 11: tod.write(reg - 8, value, trace()); return;
    case 12: sdr = value; return;
    case 13: writeInterruptControl(value); return;
    case 14: writeControlA(value); return;
    default: writeControlB(value); return;
    }
}

// A start or a force load fills the counter, which keeps that value through the next cycle; a force
// load leaves the interrupt flag as it is.
void CIA2::writeControlA(uint8_t value) {
    const bool starting = (value & kStart) && !(cra & kStart);
    if ((value & kForceLoad) || starting) {
        timerA = timerALatch;
        timerAHold = true;
    }
    cra = value & 0x6F;
    if (trace().on(traceBit(TraceDetail::CiaTimer))) {
        trace().line("[CIA2:TIMER] CRA write=$" + ciaHexByte(value) + " latched=$" + ciaHexByte(cra) + " timerA=$" +
                  ciaHexWord(timerA));
    }
}

void CIA2::writeControlB(uint8_t value) {
    tod.alarmWrite = (value & 0x80) != 0;
    if (tod.alarmWrite) tod.alarmFired = false;
    const bool starting = (value & kStart) && !(crb & kStart);
    if ((value & kForceLoad) || starting) {
        timerB = timerBLatch;
        timerBHold = true;
    }
    crb = value & 0xEF;
    if (trace().on(traceBit(TraceDetail::CiaTimer))) {
        trace().line("[CIA2:TIMER] CRB write=$" + ciaHexByte(value) + " latched=$" + ciaHexByte(crb) + " timerB=$" +
                  ciaHexWord(timerB) + " alarmMode=" + (tod.alarmWrite ? "Y" : "N"));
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
        if (trace().iecOn()) trace().iec("PRA write=$" + ciaHexByte(value));
        return;
    case 1:
        prb = value;
        updateRS232Outputs();
        return;
    case 2:
        ddra = value;
        updateRS232Outputs();
        driveIECOutputs();
        if (trace().iecOn()) trace().iec("DDRA write=$" + ciaHexByte(value));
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

// ---------------------------------------------------------------------------------------------
// Trace

void CIA2::traceIrq() const { trace().irq(icr.flags, nmiOutput); }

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
    decoder.save(writer, srqLevel);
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
        bool cntLevel, cntLastLevel;
        IECCommandDecoder::Saved decoder;
        uint32_t pendingCntEdges, pendingTimerAUnderflows;
    } in{};
    const bool ok = reader.readChunk(header, [&] {
        return readCiaRuntimeFields(reader, in.common) && reader.readBool(in.cntLevel) &&
               reader.readBool(in.cntLastLevel) && IECCommandDecoder::read(reader, in.decoder) &&
               reader.readU32(in.pendingCntEdges) && reader.readU32(in.pendingTimerAUnderflows);
    });
    if (!ok) return false;
    putRuntimeFields(*this, in.common);
    cntLevel = in.cntLevel;
    cntLastLevel = in.cntLastLevel;
    decoder.apply(in.decoder);
    srqLevel = in.decoder.srqLevel;
    pendingCntEdges = in.pendingCntEdges;
    pendingTimerAUnderflows = in.pendingTimerAUnderflows;
    driveIECOutputs();
    return true;
}
