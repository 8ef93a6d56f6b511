/*
 * Emulates the C64's first 6526: two timers, the time-of-day clock, a serial shift register, and
 * the ports that carry keyboard, joysticks and tape. Time enters through tickSteps(), and the
 * processor through readRegister() and writeRegister(). Timer, clock, serial and tape events all
 * meet in raiseInterrupt(), which collects flags in icr and lets updateIrqOutput() drive the IRQ
 * line. Each step ends by measuring a quiet span from the state it leaves, so register accesses,
 * CNT changes, resets and state loads call wake() before they touch anything.
 */
#include "board/CIA1.h"

#include <stdexcept>

#include "board/CIAChunkFields.h"
#include "board/CIARegisters.h"
#include "board/Cassette.h"
#include "board/Joystick.h"
#include "board/KeyMatrix.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/Logger.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

namespace {

// Identifies this chip to irqLine. It is unrelated to interrupt flag 0x01, which stands for timer
// A.
constexpr uint8_t kIrqSource = 0x01;
// These three bits sit at the same positions in CRA and CRB. Start and one-shot are stored; force
// load acts once, at the write, and is masked out of the stored value.
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kOneShot = 0x08;
constexpr uint8_t kForceLoad = 0x10;

}  // namespace

CIA1::CIA1() { tod.alarm = {0xFF, 0xFF, 0xFF, 0xFF}; }

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA1::reset() {
    wake();
    lastPortARead = 0x00;
    pra = 0xFF;
    prb = 0xFF;
    lastPortBInput = 0xFF;
    ddra = ddrb = 0;
    cra = crb = 0;
    timerA = timerALatch = timerB = timerBLatch = 0;
    timerAHold = timerBHold = false;
    timerASnapshot = timerBSnapshot = 0;
    timerASnapshotValid = timerBSnapshotValid = false;
    shiftRegister = shiftCount = 0;
    // The alarm cannot match a running clock until it is written; the tenth keeps its count.
    tod.clear();
    tod.alarm = {0xFF, 0xFF, 0xFF, 0xFF};
    sdr = 0;
    icr.flags = icr.mask = 0;
    tape.reset(cassette);
    timerACountsCnt = 0;
    // CNT idles high, so the first setCNT(false) after a reset counts as a falling edge.
    cntLevel = cntLastLevel = true;
    if (irqLine != nullptr) irqLine->clear(kIrqSource);
    updateInterruptFlag();
    updateIrqOutput();
    loggingEnabled = false;
}

void CIA1::setVideoMode(VideoMode mode) {
    wake();
    videoMode = mode;
    tod.setVideoMode(mode);
}

// Advances the chip in a fixed order: timer A, timer B, clock, tape, then the interrupt summary.
// When CRB selects timer A's underflows, timer B is counted from inside timer A's turn, and its
// own branch below counts no cycles.
void CIA1::tickSteps(uint32_t cycles) {
    // Most steps only count running timers that stay above zero; the full counting is for the rest.
    // A kept cycle after a load belongs to the step right after it, whatever the timer does then.
    if ((cra & 0x21) == kStart) {
        // The comparison is strict because reaching 0 is an underflow: 100 less 4 cycles is simply
        // 96, but a counter of 4 with 4 cycles needs tickTimerA().
        if (timerA > cycles && !timerAHold) {
            timerA = static_cast<uint16_t>(timerA - cycles);
        } else {
            tickTimerA(cycles);
        }
    } else {
        timerAHold = false;
    }
    if ((crb & 0x61) == kStart) {
        if (timerB > cycles && !timerBHold) {
            timerB = static_cast<uint16_t>(timerB - cycles);
        } else {
            tickTimerB(cycles);
        }
    } else {
        timerBHold = false;
    }
    tod.count(cycles, [this] {
        raiseInterrupt(0x04);
        traceIrq();
    });
    // The deck runs only while PLAY is down and the processor port's motor bit is low.
    const bool deckRunning = memory != nullptr && memory->port.cassetteSense && (memory->port.latch & 0x20) == 0;
    if (deckRunning) {
        // Each tape edge raises the FLAG interrupt. Flags are ORed together, so several edges
        // within one step leave a single pending flag.
        for (uint32_t edges = tape.step(cycles, cassette); edges > 0; --edges) raiseInterrupt(0x10);
    } else {
        tape.stop();
    }
    // The interrupt bit and the IRQ source follow the flags at the end of every step.
    icr.summarize();
    if (traceManager != nullptr) traceIrq();
    updateIrqOutput();
    // This comes last because it measures from the counters and control bits as the step leaves
    // them.
    settleQuiet();
}

// Ends the old quiet span and measures a new one from both timers and the clock. While CIA
// interrupts are traced no span is opened, so the steps keep running in full and reporting.
void CIA1::settleQuiet() {
    quiet.end();
    if (trace().on(traceBit(TraceDetail::CiaIrq))) return;
    // Points at the live PLAY flag instead of copying it, so a later key press is seen through the
    // pointer. Without memory it points at a constant.
    playSense = memory != nullptr ? &memory->port.cassetteSense : &kPlayUp;
    quiet.measure(cra, timerA, crb, timerB, tod.cycles, tod.period);
    // A kept cycle is no plain count: the next step runs in full.
    if (timerAHold || timerBHold) quiet.end();
}

// ---------------------------------------------------------------------------------------------
// Timers

// Counts the step's cycles by underflows, as the 6526 counts (see timerCyclesToUnderflow). Every
// underflow counts timer B when it counts timer A's underflows and shifts the serial register when it
// shifts out; a one-shot then stops at 0 with the rest of the step uncounted.
void CIA1::tickTimerA(uint32_t cycles) {
    if ((cra & 0x21) != kStart) return;
    uint32_t left = cycles;
    while (left > 0) {
        // The step is consumed underflow by underflow. With 10 cycles and a distance of 4, the
        // underflow is handled, the latch reloaded and the other 6 cycles go round again, so a
        // short latch can run out several times in one step.
        const uint32_t distance = timerCyclesToUnderflow(timerA, timerAHold);
        if (left < distance) {
            timerCountCycles(timerA, timerAHold, left);
            return;
        }
        left -= distance;
        timerA = 0;
        timerAHold = false;
        timerAUnderflow();
        // timerAUnderflow() has cleared the start bit of a one-shot, so the counter is left at 0
        // without a reload.
        if (!(cra & kStart)) return;
        timerA = timerALatch;
        timerAHold = true;
    }
}

void CIA1::tickTimerB(uint32_t cycles) {
    // Bits 5 and 6 of CRB choose what timer B counts; only with both clear does it count cycles
    // here.
    if ((crb & 0x61) != kStart) return;
    uint32_t left = cycles;
    while (left > 0) {
        const uint32_t distance = timerCyclesToUnderflow(timerB, timerBHold);
        if (left < distance) {
            timerCountCycles(timerB, timerBHold, left);
            return;
        }
        left -= distance;
        timerB = 0;
        timerBHold = false;
        timerBUnderflow();
        if (!(crb & kStart)) return;
        // The reload itself was done in timerBUnderflow(), unlike timer A, whose callers reload
        // it. Only the kept cycle remains to be set.
        timerBHold = true;
    }
}

// A CNT edge counts timer A: as on the 6526, the count that finds the counter at 0 runs it out, so a
// latch L runs out at every (L + 1)th edge.
void CIA1::countTimerAOnCNT() {
    if (timerA != 0) {
        --timerA;
        return;
    }
    timerAUnderflow();
    // Starting from 2, two edges bring the counter to 0 and the third lands here. A one-shot has
    // just lost its start bit and stays at 0.
    if (cra & kStart) timerA = timerALatch;
}

// Timer A ran out (its counter stands at 0): the flag, timer B counting it, the serial register
// shifting on it; a one-shot stops there.
void CIA1::timerAUnderflow() {
    raiseInterrupt(0x01);
    trace().timer('A', 0);
    // Timer B is started and has bit 6 set, so it takes this underflow as one count.
    if ((crb & 0x41) == 0x41) countTimerBEvent();
    if (cra & 0x40) serialShiftStep();
    // The stop has to happen inside this method: the callers test the start bit right afterwards
    // to decide whether to reload.
    if (cra & kOneShot) cra &= static_cast<uint8_t>(~kStart);
}

// One count of timer B from CNT or from timer A's underflow; as for timer A, the count that finds the
// counter at 0 runs it out.
void CIA1::countTimerBEvent() {
    if (timerB != 0) {
        --timerB;
        return;
    }
    timerBUnderflow();
}

// Timer B ran out (its counter stands at 0): a one-shot stops there, a continuous timer reloads.
void CIA1::timerBUnderflow() {
    raiseInterrupt(0x02);
    trace().timer('B', 0);
    if (crb & kOneShot) {
        crb &= static_cast<uint8_t>(~kStart);
    } else {
        // Reloading here serves both ways of counting, by cycles and by events.
        timerB = timerBLatch;
    }
}

void CIA1::serialShiftStep() {
    // Seven bits are already in, so this shift completes the byte. The register shifts left, which
    // puts the first of the eight bits in bit 7; the byte then moves to sdr and the count returns
    // to 0.
    const bool full = shiftCount == 7;
    shiftRegister = static_cast<uint8_t>((shiftRegister << 1) | (cntLevel ? 1 : 0));
    ++shiftCount;
    if (full) {
        sdr = shiftRegister;
        shiftCount = 0;
        raiseInterrupt(0x08);
    }
}

void CIA1::setCNT(bool level) {
    wake();
    const bool falling = cntLastLevel && !level;
    if (trace().on(traceBit(TraceDetail::CiaCnt))) {
        trace().line(std::string("[CIA1:CNT] level=") + (level ? "H" : "L") + " falling=" + (falling ? "Y" : "N"));
    }
    // The level is stored before any counting, because an underflow of timer A can reach
    // serialShiftStep(), which shifts in cntLevel.
    cntLevel = cntLastLevel = level;
    if (!falling) return;
    // CRA's bit 5 and its separate copy timerACountsCnt must both be set. Only a change from high
    // to low gets this far; repeating a low level counts nothing.
    if ((cra & 0x21) == 0x21 && timerACountsCnt == 1) countTimerAOnCNT();
    if ((crb & 0x61) == 0x21) countTimerBEvent();
}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA1::raiseInterrupt(uint8_t bits) {
    // A flag stays set until the interrupt control register is read or, for a timer, a force load
    // clears it. The flag is recorded first, then the summary and the IRQ output are brought into
    // line with it.
    icr.flags |= bits;
    traceIrq();
    updateInterruptFlag();
    updateIrqOutput();
}

void CIA1::clearInterrupt(uint8_t bits) {
    icr.flags &= static_cast<uint8_t>(~bits);
    traceIrq();
    updateInterruptFlag();
    updateIrqOutput();
}

void CIA1::updateInterruptFlag() {
    icr.summarize();
    traceIrq();
}

// Sets the output from the present state of icr, not from a change, so callers need not know what
// the line was before.
void CIA1::updateIrqOutput() {
    if (irqLine == nullptr) return;
    if (icr.active()) {
        irqLine->raise(kIrqSource);
    } else {
        irqLine->clear(kIrqSource);
    }
}

void CIA1::setInterruptMask(uint8_t mask) {
    wake();
    // There are five sources: timer A, timer B, alarm, serial and tape, from bit 0 to bit 4. This
    // replaces the whole mask, unlike a register write.
    icr.mask = mask & 0x1F;
    updateIrqOutput();
}

// Bit 7 of the value selects whether the low five bits are added to the mask or removed from it:
// with 0x01 enabled, writing 0x82 gives 0x03, and writing 0x01 after that gives 0x02.
void CIA1::writeInterruptControl(uint8_t value) {
    icr.writeMask(value);
    const bool setting = (value & 0x80) != 0;
    const CIATraceOutput out = trace();
    if (setting && out.on(traceBit(TraceDetail::CiaIrq))) {
        out.line("[CIA1:IRQ] IER write value=$" + formatHexByte(value, 2) + " newIER=$" + formatHexByte(icr.mask, 2));
    }
    if (loggingEnabled) {
        log(std::string(setting ? "[CIA1] IER |= $" : "[CIA1] IER &= ~$") + formatHexByte(value & 0x1F, 2) +
            "  => IER now=$" + formatHexByte(icr.mask, 2));
    }
    updateInterruptFlag();
    updateIrqOutput();
}

// ---------------------------------------------------------------------------------------------
// Registers

uint8_t CIA1::readRegister(uint16_t address) {
    wake();
    // Addresses are not folded onto the sixteen registers here. One outside them reads as 0xFF,
    // and writeRegister() ignores it.
    if (address < kBase || address > kBase + 15) {
        if (loggingEnabled) {
            log("Unhandled address requested in CIA1 read register. Address requested = " + std::to_string(address));
        }
        return 0xFF;
    }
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
    case 11: return tod.read(address - kBase - 8, [this] { tod.freeze(); });
    case 12: return sdr;
    case 13: {
        // The read clears the flags, and with the alarm's flag its latch: the clock may raise it again.
        const uint8_t value = icr.take();
        if (value & 0x04) tod.alarmFired = false;
        updateInterruptFlag();
        updateIrqOutput();
        return value;
    }
    case 14: return cra & 0x7F;
    default: return crb & 0x7F;
    }
}

void CIA1::writeRegister(uint16_t address, uint8_t value) {
    wake();
    if (address < kBase || address > kBase + 15) {
        if (loggingEnabled) {
            log("Unhandled address requested in CIA1 write register. Address requested = " + std::to_string(address));
        }
        return;
    }
    const unsigned reg = address - kBase;
    switch (reg) {
    // Any port or direction write can change the level on port B's bit 4, so all four registers
    // refresh the light pen input.
    case 0: pra = value; updateLightPen(); return;
    case 1: prb = value; updateLightPen(); return;
    case 2: ddra = value; updateLightPen(); return;
    case 3: ddrb = value; updateLightPen(); return;
    case 4:
    case 5:
    case 6:
    case 7: {
        // Only the latch changes. The counter picks it up at a start, a force load or a continuous
        // underflow.
        uint16_t& latch = reg < 6 ? timerALatch : timerBLatch;
        timerWriteLatchByte(latch, reg & 1, value);
        if (trace().on(traceBit(TraceDetail::CiaTimer))) {
            static const char* const names[4] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
            trace().line(std::string("[CIA1:TIMER] ") + names[reg - 4] + " write=$" + formatHexByte(value, 2) +
                      " latch=$" + ciaHexWord(latch));
        }
        return;
    }
    case 8:
    case 9:
    case 10:
    case 11: tod.write(reg - 8, value, trace()); return;
    case 12:
        if (loggingEnabled) log("Serial Data Register Write: value = " + std::to_string(value));
        sdr = value;
        return;
    case 13: writeInterruptControl(value); return;
    case 14: writeControlA(value); return;
    default: writeControlB(value); return;
    }
}

// A start or a force load fills the counter, which keeps that value through the next cycle.
void CIA1::writeControlA(uint8_t value) {
    timerACountsCnt = (value >> 5) & 1;
    // Force load works whether or not the timer runs, and also withdraws a pending timer A flag.
    if (value & kForceLoad) {
        timerA = timerALatch;
        clearInterrupt(0x01);
    }
    // Must be worked out before cra is overwritten: only the change from stopped to running loads
    // the counter, so rewriting the start bit of a running timer does not restart it.
    const bool starting = (value & kStart) && !(cra & kStart);
    // Drops bits 4 and 7, so a write of 0x11 loads the counter and is stored as 0x01.
    cra = value & 0x6F;
    if (starting) timerA = timerALatch;
    if (starting || (value & kForceLoad)) timerAHold = true;
    if (trace().on(traceBit(TraceDetail::CiaTimer))) {
        trace().line("[CIA1:TIMER] CRA write=$" + formatHexByte(value, 2) + " latched=$" + formatHexByte(cra, 2) +
                  " timerA=$" + ciaHexWord(timerA));
    }
}

void CIA1::writeControlB(uint8_t value) {
    // Bit 7 is kept with the clock, where it directs later clock writes to the alarm. The mask
    // below leaves it out of crb, so it does not read back.
    tod.alarmWrite = (value & 0x80) != 0;
    if (value & kForceLoad) {
        timerB = timerBLatch;
        clearInterrupt(0x02);
    }
    const bool starting = (value & kStart) && !(crb & kStart);
    crb = value & 0x6F;
    if (starting) timerB = timerBLatch;
    if (starting || (value & kForceLoad)) timerBHold = true;
    if (trace().on(traceBit(TraceDetail::CiaTimer))) {
        trace().line("[CIA1:TIMER] CRB write=$" + formatHexByte(value, 2) + " latched=$" + formatHexByte(crb, 2) +
                  " timerB=$" + ciaHexWord(timerB));
    }
}

// ---------------------------------------------------------------------------------------------
// Ports: keyboard, joysticks, datasette

uint8_t CIA1::readPortA() {
    uint8_t value = 0xFF;
    if (keyboard != nullptr) {
        const uint8_t driven = static_cast<uint8_t>(ddrb & ~prb);
        for (uint8_t line = 0; line < 8; ++line) {
            if (driven & (1u << line)) value &= static_cast<uint8_t>(keyboard->readRow(line));
        }
    }
    // The stick occupies the low five bits, active low; 0xE0 keeps bits 5 to 7 as the keyboard
    // left them.
    if (joystick2 != nullptr) value &= static_cast<uint8_t>(joystick2->state() | 0xE0);
    // An output written as 0 reads as 0. Inputs, and outputs written as 1, show the level found
    // above.
    value &= static_cast<uint8_t>(~ddra | pra);
    // PA4 is also joystick 2's fire bit: PLAY held down reads as fire.
    if (memory != nullptr && memory->port.cassetteSense) value &= static_cast<uint8_t>(~0x10);
    lastPortARead = value;
    return value;
}

uint8_t CIA1::readPortB() {
    // Output lines carry pra and input lines float high. With all lines high no row is selected
    // and the matrix is skipped; with all low every row is ANDed together, so any key shows.
    const uint8_t lines = static_cast<uint8_t>((pra & ddra) | ~ddra);
    uint8_t value = 0xFF;
    if (lines != 0xFF && keyboard != nullptr) {
        for (uint8_t row = 0; row < 8; ++row) {
            if (!(lines & (1u << row))) value &= static_cast<uint8_t>(keyboard->readRow(row));
        }
    }
    // Remembers the outside level on port B, joystick included, before the chip's own outputs are
    // applied in the returned value.
    lastPortBInput = value;
    if (joystick1 != nullptr) lastPortBInput = static_cast<uint8_t>(value & (joystick1->state() | 0xE0));
    return static_cast<uint8_t>(lastPortBInput & (~ddrb | prb));
}

// Works out port B as readPortB() does but leaves lastPortBInput alone, since nothing has been
// read. Bit 4, shared by joystick 1's fire button and the VIC's light pen input, counts as active
// when low.
void CIA1::updateLightPen() {
    if (vic == nullptr) return;
    const uint8_t lines = static_cast<uint8_t>((pra & ddra) | ~ddra);
    uint8_t input = 0xFF;
    if (lines != 0xFF && keyboard != nullptr) {
        for (uint8_t row = 0; row < 8; ++row) {
            if (!(lines & (1u << row))) input &= static_cast<uint8_t>(keyboard->readRow(row));
        }
    }
    if (joystick1 != nullptr) input &= static_cast<uint8_t>(joystick1->state() | 0xE0);
    vic->setLightPenInput((input & (~ddrb | prb) & 0x10) == 0);
}

void CIA1::attachJoystick(Joystick* joystick) {
    if (joystick == nullptr) return;
    // Any port number other than 1 goes to the second slot. A stick already in the slot is
    // replaced.
    if (joystick->port() == 1) {
        joystick1 = joystick;
    } else {
        joystick2 = joystick;
    }
}

void CIA1::detachJoystick(Joystick* joystick) {
    // Null matches an empty slot and passes without effect; with both slots filled it throws, like
    // any stick that is not attached.
    if (joystick == joystick1) {
        joystick1 = nullptr;
    } else if (joystick == joystick2) {
        joystick2 = nullptr;
    } else {
        throw std::runtime_error("ERROR: No such Joystick!");
    }
}

// ---------------------------------------------------------------------------------------------
// Trace and log

void CIA1::traceIrq() const { trace().irq(icr.flags, icr.active()); }

void CIA1::log(const std::string& text) const {
    if (logger != nullptr) logger->log(LogLevel::INFO, text);
}

// ---------------------------------------------------------------------------------------------
// Saved state

void CIA1::saveState(StateWriter& writer) const {
    writer.beginChunk("CIA1");
    writeCiaRegisterFields(writer, registerFieldsOf(*this));
    writer.endChunk();

    // The second chunk carries state that no register shows. loadState() reads its fields in this
    // same order, so a change here needs the matching change there.
    writer.beginChunk("CI1X");
    writeCiaRuntimeFields(writer, runtimeFieldsOf(*this));
    writer.writeBool(tape.flagLastLevel);
    writer.writeBool(tape.readLevel);
    writer.writeBool(tape.active);
    writer.writeBool(cntLevel);
    writer.writeBool(cntLastLevel);
    writer.writeU8(timerACountsCnt);
    writer.writeU8(shiftRegister);
    writer.writeU8(shiftCount);
    writer.endChunk();
}

// Handles one chunk per call and returns false for a foreign tag or a failed read. Values go into
// temporaries first, so a chunk that fails leaves the saved fields unapplied.
bool CIA1::loadState(const ChunkHeader& header, StateReader& reader) {
    wake();
    if (header.tagIs("CIA1")) {
        CiaRegisterFields fields;
        if (!reader.readChunk(header, [&] { return readCiaRegisterFields(reader, fields); })) return false;
        putRegisterFields(*this, fields);
        // The summary and the IRQ line are derived from the flags and mask, so they are brought up
        // to date once the registers are in place.
        updateInterruptFlag();
        updateIrqOutput();
        return true;
    }
    if (!header.tagIs("CI1X")) return false;
    struct {
        CiaRuntimeFields common;
        bool flagLastLevel, cassetteReadLevel, cassetteActive, cntLevel, cntLastLevel;
        uint8_t timerACountsCnt, shiftRegister, shiftCount;
    } in{};
    // The limits protect later tests: setCNT() compares timerACountsCnt with 1, and
    // serialShiftStep() recognises a full byte only when shiftCount is exactly 7.
    const bool ok = reader.readChunk(header, [&] {
        return readCiaRuntimeFields(reader, in.common) && reader.readBool(in.flagLastLevel) &&
               reader.readBool(in.cassetteReadLevel) && reader.readBool(in.cassetteActive) &&
               reader.readBool(in.cntLevel) && reader.readBool(in.cntLastLevel) && reader.readU8(in.timerACountsCnt) &&
               reader.readU8(in.shiftRegister) && reader.readU8(in.shiftCount) &&
               (in.timerACountsCnt <= 1 || reader.refuse("timerACountsCnt", in.timerACountsCnt)) &&
               (in.shiftCount <= 7 || reader.refuse("shiftCount", in.shiftCount));
    });
    if (!ok) return false;
    putRuntimeFields(*this, in.common);
    tape.flagLastLevel = in.flagLastLevel;
    tape.readLevel = in.cassetteReadLevel;
    tape.active = in.cassetteActive;
    cntLevel = in.cntLevel;
    cntLastLevel = in.cntLastLevel;
    timerACountsCnt = in.timerACountsCnt;
    shiftRegister = in.shiftRegister;
    shiftCount = in.shiftCount;
    return true;
}
