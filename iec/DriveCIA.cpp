/*
 * Register writes set latches, control bits and the byte to send; tick() then calls step(), which
 * counts the timers and lets timer A's underflows clock that byte out. Interrupt sources collect
 * in icrFlags, reg[ICR] holds the mask, and irqChanged hands the resulting level to the subclass.
 * A running timer's value lives twice, in its counter and as two bytes in reg[], which is what the
 * processor reads. Saving and loading cover the DriveCIAState part alone.
 */
#include "iec/DriveCIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

// Reads the fields in exactly the order saveState writes them; it may stop halfway, so `s` must be
// a copy and not the live chip.
bool readPayload(StateReader& reader, DriveCIAState& s) {
    uint32_t version = 0;
    if (!reader.readU32(version) || version != DriveCIA::kPayloadVersion) return false;
    for (int r = 0; r < 16; ++r) {
        if (!reader.readU8(s.reg[r])) return false;
    }
    if (!reader.readU8(s.portAInputs) || !reader.readU8(s.portBInputs)) return false;
    for (bool* pin : {&s.cnt, &s.lastCnt, &s.flag, &s.lastFlag}) {
        if (!reader.readBool(*pin)) return false;
    }
    for (uint16_t* timer : {&s.timerACounter, &s.timerALatch, &s.timerBCounter, &s.timerBLatch}) {
        if (!reader.readU16(*timer)) return false;
    }
    if (!reader.readBool(s.timerARunning) || !reader.readBool(s.timerBRunning)) return false;
    if (!reader.readBytes(s.reserved, sizeof s.reserved) || !reader.readBool(s.reservedFlag)) return false;
    if (!reader.readU8(s.icrFlags) || !reader.readBool(s.sp) || !reader.readBool(s.lastSp)) return false;
    if (!reader.readU8(s.shiftRegister) || !reader.readU8(s.shiftCount) || !reader.readBool(s.shiftOutPending)) {
        return false;
    }
    // Eight bits make a byte; a count beyond that could never complete one.
    return s.shiftCount < 8 || reader.refuse("CIA's shift count", s.shiftCount);
}

}  // namespace

CiaRegisterView DriveCIA::registerView() const {
    CiaRegisterView view;
    view.pra = &reg[PRA];
    view.prb = &reg[PRB];
    view.ddra = &reg[DDRA];
    view.ddrb = &reg[DDRB];
    view.icrFlags = &icrFlags;
    // Entry i shows reg[4 + i], so entry 8 is SDR and entry 11 is CRB.
    for (size_t i = 0; i < view.registers.size(); ++i) view.registers[i] = &reg[4 + i];
    view.timerACounter = &timerACounter;
    view.timerALatch = &timerALatch;
    view.timerBCounter = &timerBCounter;
    view.timerBLatch = &timerBLatch;
    return view;
}

void DriveCIA::reset() {
    // Assigning through the base replaces the chip's state only; a subclass's own members stay,
    // and no hook runs.
    static_cast<DriveCIAState&>(*this) = DriveCIAState{};
    // The 6526 data sheet: /RES sets both timer latches to all ones (the counters start at 0).
    timerALatch = timerBLatch = 0xFFFF;
}

uint8_t DriveCIA::readRegister(uint16_t number) {
    switch (number) {
    case PRA:
        // Output bits come from the port register, input bits from the pins: DDRA 0xF0, PRA 0xA5
        // and pins 0x3C read as 0xAC.
        return uint8_t((reg[DDRA] & reg[PRA]) | (~reg[DDRA] & portAInputs));
    case PRB:
        return uint8_t((reg[DDRB] & reg[PRB]) | (~reg[DDRB] & portBInputs));
    case ICR: {
        // The low bits show sources that are masked off too; bit 7 is set only if an enabled one
        // is waiting. The value is taken first because reading clears the flags and releases the
        // interrupt.
        const uint8_t value = uint8_t((icrFlags & 0x1F) | (irqPending() ? 0x80 : 0));
        icrFlags &= 0x60;
        irqChanged(false);
        return value;
    }
    default:
        return number < 16 ? reg[number] : 0xFF;
    }
}

void DriveCIA::writeRegister(uint16_t number, uint8_t value) {
    switch (number) {
    case PRA:
    case DDRA:
        reg[number] = value;
        // Both registers go to the hook whichever was written, since a change of direction alone
        // can also move the pins.
        portAWritten(reg[PRA], reg[DDRA]);
        return;
    case PRB:
    case DDRB:
        reg[number] = value;
        portBWritten(reg[PRB], reg[DDRB]);
        return;
    case 4:
    case 6:
        writeTimerLow(number == 4 ? 0 : 1, value);
        return;
    case 5:
    case 7:
        writeTimerHigh(number == 5 ? 0 : 1, value);
        return;
    case SDR:
        reg[SDR] = value;
        // A new byte restarts at its top bit and drops an unfinished one. Setting lastCnt to cnt
        // also discards a CNT rise not yet counted.
        shiftRegister = value;
        shiftCount = 0;
        shiftOutPending = true;
        lastCnt = cnt;
        lastSp = sp;
        return;
    case ICR: {
        const uint8_t sources = value & 0x1F;
        // Bit 7 chooses between setting and clearing the named mask bits: with mask 0x01, writing
        // 0x82 gives 0x03, and then writing 0x01 gives 0x02.
        reg[ICR] = (value & 0x80) ? uint8_t(reg[ICR] | sources) : uint8_t(reg[ICR] & ~sources);
        // Changing the mask can raise or drop the interrupt at once, because a flag set while its
        // source was disabled is still there.
        const bool pending = irqPending();
        icrFlags = uint8_t((icrFlags & 0x7F) | (pending ? 0x80 : 0));
        irqChanged(pending);
        return;
    }
    case CRA:
    case CRB:
        writeControl(number == CRA ? 0 : 1, value);
        return;
    default:
        if (number < 16) reg[number] = value;
        return;
    }
}

void DriveCIA::writeTimerLow(int timer, uint8_t value) {
    uint16_t& latch = timer == 0 ? timerALatch : timerBLatch;
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    reg[4 + 2 * timer] = value;
    latch = uint16_t((latch & 0xFF00) | value);
    // While the timer runs only the latch changes, and the new value counts from the next reload.
    if (!(timer == 0 ? timerARunning : timerBRunning)) counter = uint16_t((counter & 0xFF00) | value);
}

void DriveCIA::writeTimerHigh(int timer, uint8_t value) {
    uint16_t& latch = timer == 0 ? timerALatch : timerBLatch;
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    reg[5 + 2 * timer] = value;
    // The low byte is the latch's own: reg[] follows a running counter, not what was written.
    latch = uint16_t(value << 8 | (latch & 0x00FF));
    if (!(timer == 0 ? timerARunning : timerBRunning)) counter = latch;
}

void DriveCIA::writeControl(int timer, uint8_t value) {
    uint8_t& control = reg[CRA + timer];
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    const uint16_t latch = timer == 0 ? timerALatch : timerBLatch;
    const uint8_t old = control;
    control = value;
    // Only a change from stopped to started reloads; writing the start bit again leaves a running
    // count alone.
    if ((value & 0x01) && !(old & 0x01)) counter = latch;
    (timer == 0 ? timerARunning : timerBRunning) = (value & 0x01) != 0;
    // Bit 4 is a one-time load command and is not kept: writing 0x11 loads the counter and stores
    // 0x01.
    if (value & 0x10) {
        control = value & 0xEF;
        counter = latch;
    }
}

// One counted cycle of a timer; true on its underflow.
bool DriveCIA::countTimer(int timer) {
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    uint8_t& control = reg[CRA + timer];
    bool underflow = false;
    // The underflow comes on the count after zero, so a latch of 3 runs 3, 2, 1, 0 and underflows
    // on every fourth count.
    if (counter == 0) {
        underflow = true;
        raiseInterrupt(timer == 0 ? kIcrTimerA : kIcrTimerB);
        // One-shot mode clears the start bit as well, so the next write that sets it is seen as a
        // fresh start and reloads from the latch.
        if (control & 0x08) {
            control &= 0xFE;
            (timer == 0 ? timerARunning : timerBRunning) = false;
            counter = 0xFFFF;
        } else {
            counter = timer == 0 ? timerALatch : timerBLatch;
        }
    } else {
        --counter;
    }
    reg[4 + 2 * timer] = uint8_t(counter);
    reg[5 + 2 * timer] = uint8_t(counter >> 8);
    return underflow;
}

void DriveCIA::step() {
    // tick() copies cnt to lastCnt after each step, so one rise is counted in one cycle only.
    const bool cntRise = cnt && !lastCnt;
    bool aUnderflow = false;
    if (timerARunning && (!(reg[CRA] & 0x20) || cntRise)) aUnderflow = countTimer(0);

    // One bit leaves per underflow of timer A, top bit first, and the bit's hook runs before the
    // clock's. With a latch of 3 counting cycles, a byte takes 8 x 4 = 32 cycles.
    if (aUnderflow && (reg[CRA] & 0x40) && shiftOutPending) {
        serialBitOut((shiftRegister & 0x80) != 0);
        serialClockPulse();
        shiftRegister = uint8_t(shiftRegister << 1);
        if (++shiftCount > 7) {
            serialDone();
            raiseInterrupt(kIcrSerial);
            shiftCount = 0;
            shiftOutPending = false;
        }
    }

    if (timerBRunning) {
        bool counts = false;
        // Timer A has to be counted first, since modes 2 and 3 use its underflow from this same
        // cycle. With latches of 9 and 4, mode 2 makes B underflow every 10 x 5 = 50 cycles.
        switch ((reg[CRB] >> 5) & 3) {
        case 0: counts = true; break;
        case 1: counts = cntRise; break;
        case 2: counts = aUnderflow; break;
        default: counts = aUnderflow && cnt; break;
        }
        if (counts) countTimer(1);
    }
}

void DriveCIA::raiseInterrupt(uint8_t bits) {
    // The flag is recorded even if its source is masked; the old bit 7 is dropped here and worked
    // out again from the mask.
    icrFlags = uint8_t((icrFlags | bits) & 0x1F);
    const bool pending = irqPending();
    if (pending) icrFlags |= 0x80;
    irqChanged(pending);
}

// A level the pin already has is no edge: it leaves an edge still to be counted as it stands (the
// drive passes all its lines on whichever changed, and a load passes them on again).
void DriveCIA::setCNT(bool level) {
    if (level == cnt) return;
    const bool previous = cnt;
    lastCnt = previous;
    cnt = level;
    // Bits are taken in on a CNT rise and only in input mode. The data level must therefore be set
    // through setSerialInput before the clock rises.
    if ((reg[CRA] & 0x40) || previous || !level) return;
    shiftRegister = uint8_t((shiftRegister << 1) | (sp ? 1 : 0));
    if (++shiftCount >= 8) {
        reg[SDR] = shiftRegister;
        shiftRegister = 0;
        shiftCount = 0;
        raiseInterrupt(kIcrSerial);
    }
}

void DriveCIA::setFlagPin(bool level) {
    flag = level;
    // Only a fall from high to low counts, so passing on a low level again raises nothing.
    if (lastFlag && !level) raiseInterrupt(kIcrFlag);
    lastFlag = level;
}

// The order of these writes is the format: a change here needs the same change in readPayload and
// a new kPayloadVersion.
void DriveCIA::saveState(StateWriter& writer) const {
    writer.writeU32(kPayloadVersion);
    for (uint8_t value : reg) writer.writeU8(value);
    writer.writeU8(portAInputs);
    writer.writeU8(portBInputs);
    for (bool pin : {cnt, lastCnt, flag, lastFlag}) writer.writeBool(pin);
    for (uint16_t timer : {timerACounter, timerALatch, timerBCounter, timerBLatch}) writer.writeU16(timer);
    writer.writeBool(timerARunning);
    writer.writeBool(timerBRunning);
    for (uint8_t value : reserved) writer.writeU8(value);
    writer.writeBool(reservedFlag);
    writer.writeU8(icrFlags);
    writer.writeBool(sp);
    writer.writeBool(lastSp);
    writer.writeU8(shiftRegister);
    writer.writeU8(shiftCount);
    writer.writeBool(shiftOutPending);
}

bool DriveCIA::loadState(StateReader& reader) {
    DriveCIAState loaded = *this;
    if (!readPayload(reader, loaded)) return false;
    // Bit 7 means an enabled source is pending, whatever the saved byte said.
    const bool pending = (loaded.icrFlags & loaded.reg[ICR] & 0x1F) != 0;
    loaded.icrFlags = uint8_t((loaded.icrFlags & 0x1F) | (pending ? 0x80 : 0));
    // The pins' last levels stay as saved: a CNT edge that came after the chip's last cycle is counted
    // in its next one.
    static_cast<DriveCIAState&>(*this) = loaded;
    // irqChanged is not called on a load, so the owning drive has to recompute its interrupt line
    // afterwards.
    return true;
}
