/*
 * Runs the drive's CIA: two ports, two timers, a serial shift register and the interrupt register.
 * Register writes change the chip's state, and port writes go on to the host's callbacks and then
 * to the serial bus. Line changes on the bus come in through setBusLines, which feeds the shift
 * register and the ATN edge. Timer, serial and FLAG events meet in raiseIcr, which latches the
 * source and has the drive work out its interrupt input again.
 */
#include "iec/DriveCIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"

namespace {

// Takes the fields in exactly the order saveState writes them. It may stop halfway with some
// fields already replaced, so the caller hands it a copy.
bool readPayload(StateReader& reader, DriveCIAState& s) {
    uint32_t version = 0;
    if (!reader.readU32(version) || version != DriveCIA::kPayloadVersion) return false;
    if (!reader.readBytes(s.reg, sizeof s.reg) || !reader.readU8(s.portAPins) || !reader.readU8(s.portBPins)) return false;
    for (bool* pin : {&s.cnt, &s.previousCnt, &s.flag, &s.previousFlag}) {
        if (!reader.readBool(*pin)) return false;
    }
    for (uint16_t* timer : {&s.timerACounter, &s.timerALatch, &s.timerBCounter, &s.timerBLatch}) {
        if (!reader.readU16(*timer)) return false;
    }
    if (!reader.readBool(s.timerARunning) || !reader.readBool(s.timerBRunning)) return false;
    if (!reader.readBytes(s.spare, sizeof s.spare) || !reader.readBool(s.spareFlag) || !reader.readU8(s.interruptData)) {
        return false;
    }
    for (bool* line : {&s.previousAtn, &s.atnInput, &s.clkInput, &s.dataInput, &s.sp, &s.previousSp}) {
        if (!reader.readBool(*line)) return false;
    }
    if (!reader.readU8(s.shiftRegister) || !reader.readU8(s.bitCount)) return false;
    // Eight bits make a byte: the count is a shift of one bit within it.
    return s.bitCount < 8 || reader.refuse("CIA's shift count", s.bitCount);
}

}  // namespace

// The view holds pointers into the chip, so it shows live values and must not outlive it.
CiaRegisterView DriveCIA::registerView() const {
    CiaRegisterView view;
    for (size_t i = 0; i < view.registers.size(); ++i) view.registers[i] = &reg[i];
    view.timerACounter = &timerACounter;
    view.timerALatch = &timerALatch;
    view.timerBCounter = &timerBCounter;
    view.timerBLatch = &timerBLatch;
    return view;
}

void DriveCIA::reset() {
    static_cast<DriveCIAState&>(*this) = DriveCIAState{};
    serialInputDelay = 0;
}

uint8_t DriveCIA::readRegister(uint8_t number) {
    switch (number) {
    case PRA:
        // Output bits read back the latch and input bits read the pins: latch 0x55, direction 0x0F
        // and pins 0xA0 give 0xA5.
        return uint8_t((reg[PRA] & reg[DDRA]) | (portAPins & ~reg[DDRA]));
    case PRB:
        return uint8_t((reg[PRB] & reg[DDRB]) | (portBPins & ~reg[DDRB]));
    case ICR: {
        const uint8_t value = uint8_t((interruptData & 0x1F) | (irqPending() ? 0x80 : 0));
        // Reading acknowledges: the five source bits and bit 7 go, after the returned value was
        // built from them, and the drive then drops its interrupt if nothing else holds it.
        interruptData &= 0x60;
        if (drive != nullptr) drive->updateIrq();
        return value;
    }
    default:
        return number < 16 ? reg[number] : 0xFF;
    }
}

void DriveCIA::writeRegister(uint8_t number, uint8_t value) {
    switch (number) {
    case PRA:
    case PRB:
    case DDRA:
    case DDRB:
        reg[number] = value;
        portsWritten();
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
        // A write starts a new byte at bit 0. Taking the present CNT level as the previous one
        // keeps an earlier edge from counting towards it.
        shiftRegister = value;
        bitCount = 0;
        previousCnt = cnt;
        previousSp = sp;
        return;
    case ICR: {
        const uint8_t sources = value & 0x1F;
        // Bit 7 chooses between adding and removing the named sources: 0x82 enables source 0x02,
        // 0x02 disables it, and the other mask bits stay.
        reg[ICR] = (value & 0x80) ? uint8_t(reg[ICR] | sources) : uint8_t(reg[ICR] & ~sources);
        // A source latched while masked can become pending here, so bit 7 and the drive's
        // interrupt are worked out again at once.
        interruptData = uint8_t((interruptData & 0x7F) | (irqPending() ? 0x80 : 0));
        if (drive != nullptr) drive->updateIrq();
        return;
    }
    case CRA:
        writeControlA(value);
        return;
    case CRB:
        writeControlB(value);
        return;
    default:
        // The time of day does not run: its registers keep what was written.
        if (number < 16) reg[number] = value;
        return;
    }
}

// The host gets both ports whichever register was written, since a direction change alters the
// outputs as much as a data write does.
void DriveCIA::portsWritten() {
    if (host != nullptr) {
        if (host->portAWritten != nullptr) host->portAWritten(*this, drive, reg[PRA], reg[DDRA]);
        if (host->portBWritten != nullptr) host->portBWritten(*this, drive, reg[PRB], reg[DDRB]);
    }
    updateSerialOutputs();
}

// The low byte written lands in the register, which is also the counter's low-byte view; the high
// byte write builds the latch from whatever that view holds.
void DriveCIA::writeTimerLow(int timer, uint8_t value) {
    const bool running = timer == 0 ? timerARunning : timerBRunning;
    uint16_t& latch = timer == 0 ? timerALatch : timerBLatch;
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    reg[4 + 2 * timer] = value;
    latch = uint16_t((latch & 0xFF00) | value);
    if (!running) counter = uint16_t((counter & 0xFF00) | value);
}

void DriveCIA::writeTimerHigh(int timer, uint8_t value) {
    const bool running = timer == 0 ? timerARunning : timerBRunning;
    uint16_t& latch = timer == 0 ? timerALatch : timerBLatch;
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    reg[5 + 2 * timer] = value;
    // With 0x34 in the low register, writing 0x12 makes the latch 0x1234. A running timer keeps
    // counting from its old value and takes the latch at its next reload.
    latch = uint16_t((value << 8) | reg[4 + 2 * timer]);
    if (!running) counter = latch;
}

void DriveCIA::writeControlA(uint8_t value) {
    const uint8_t old = reg[CRA];
    const bool started = (value & 0x01) && !(old & 0x01);
    timerARunning = (value & 0x01) != 0;
    // Bit 4 is a one-time load command: it reloads the counter even while running and is masked
    // out of the stored register.
    if (started || (value & 0x10)) timerACounter = timerALatch;
    reg[CRA] = uint8_t(value & ~0x10);
    const bool directionChanged = ((value ^ old) & 0x40) != 0;
    if (started || directionChanged) {
        shiftRegister = 0;
        bitCount = 0;
        previousCnt = cnt;
        previousSp = sp;
    }
    // Going from output to input makes shiftIn pass over the first rising CNT edge.
    if (directionChanged && !(value & 0x40)) serialInputDelay = 1;
}

void DriveCIA::writeControlB(uint8_t value) {
    const bool started = (value & 0x01) && !(reg[CRB] & 0x01);
    timerBRunning = (value & 0x01) != 0;
    if (started || (value & 0x10)) timerBCounter = timerBLatch;
    reg[CRB] = uint8_t(value & ~0x10);
}

// The underflow comes on the count after zero, so a latch of N gives a period of N + 1 counts:
// from 2 the counter goes 1, 0, then underflows and reloads 2.
bool DriveCIA::countTimer(int timer) {
    uint16_t& counter = timer == 0 ? timerACounter : timerBCounter;
    bool underflow = false;
    if (counter != 0) {
        --counter;
    } else {
        underflow = true;
        raiseIcr(timer == 0 ? kTimerA : kTimerB);
        uint8_t& control = reg[CRA + timer];
        // One-shot mode clears the start bit and the running flag together, as both record whether
        // the timer runs.
        if (control & 0x08) {
            control &= 0xFE;
            (timer == 0 ? timerARunning : timerBRunning) = false;
            counter = 0xFFFF;
        } else {
            counter = timer == 0 ? timerALatch : timerBLatch;
        }
    }
    // The registers mirror the counter, because readRegister returns them directly for the timer
    // bytes.
    reg[4 + 2 * timer] = uint8_t(counter);
    reg[5 + 2 * timer] = uint8_t(counter >> 8);
    return underflow;
}

// Timer A goes first, so that timer B can count A's underflow within the same cycle.
void DriveCIA::step() {
    bool underflowA = false;
    if (timerARunning && (!(reg[CRA] & 0x20) || (cnt && !previousCnt))) {
        underflowA = countTimer(0);
        // In output mode the port only counts its eight shifts; no bit leaves the chip.
        if (underflowA && (reg[CRA] & 0x40)) {
            shiftRegister = uint8_t(shiftRegister << 1);
            if (++bitCount > 7) {
                raiseIcr(kSerial);
                bitCount = 0;
            }
        }
    }
    if (!timerBRunning) return;
    bool counts = false;
    // Timer B counts cycles, rising CNT edges, timer A underflows, or those underflows while CNT
    // is high.
    switch ((reg[CRB] >> 5) & 3) {
    case 0: counts = true; break;
    case 1: counts = cnt && !previousCnt; break;
    case 2: counts = underflowA; break;
    default: counts = underflowA && cnt; break;
    }
    if (counts) countTimer(1);
}

// The source is latched even when the mask blocks it, so a later mask write can still release it.
// Bit 7 is dropped first and set again only if something is pending.
void DriveCIA::raiseIcr(uint8_t bits) {
    interruptData = uint8_t((interruptData | bits) & 0x1F);
    if (irqPending()) interruptData |= 0x80;
    if (drive != nullptr) drive->updateIrq();
}

void DriveCIA::layBusLinesOverPortB() {
    // Mask 0x7A keeps the host's bits 1 and 3 to 6. An asserted line reads as 1: host pins 0xFF
    // with only ATN asserted give 0xFA.
    portBPins = uint8_t((portBPins & 0x7A) | (atnInput ? 0x80 : 0) | (clkInput ? 0x04 : 0) | (dataInput ? 0x01 : 0));
}

// The host fills the pins first, because the bus lines must win on port B. The previous CNT and SP
// levels are left alone, so no edge is consumed here.
void DriveCIA::refreshInputs() {
    portAPins = 0xFF;
    portBPins = 0xFF;
    if (host != nullptr) {
        if (host->readPortA != nullptr) host->readPortA(*this, drive, &portAPins);
        if (host->readPortB != nullptr) host->readPortB(*this, drive, &portBPins);
    }
    layBusLinesOverPortB();
    cnt = clkInput;
    sp = !dataInput;
}

// The new levels must be in place before shiftIn compares CNT with its previous level, and the
// previous levels move up only afterwards. The outputs come last because DATA can depend on ATN.
void DriveCIA::setBusLines(bool atn, bool clk, bool data) {
    const bool atnChanged = atn != previousAtn;
    atnInput = atn;
    clkInput = clk;
    dataInput = data;
    layBusLinesOverPortB();
    cnt = clk;
    sp = !data;
    shiftIn();
    previousCnt = cnt;
    previousSp = sp;
    if (atnChanged) atnStep(atn);
    updateSerialOutputs();
}

// Least significant bit first, on a rising CNT edge while the port is an input.
void DriveCIA::shiftIn() {
    if ((reg[CRA] & 0x40) || previousCnt || !cnt) return;
    if (serialInputDelay > 0) {
        --serialInputDelay;
        return;
    }
    // A bit lands at the position of its count, so the arriving bits 1, 0, 1 and five zeros make
    // 0x05.
    if (sp) shiftRegister = uint8_t(shiftRegister | (1u << bitCount));
    if (++bitCount >= 8) {
        reg[SDR] = shiftRegister;
        raiseIcr(kSerial);
        shiftRegister = 0;
        bitCount = 0;
    }
}

// FLAG is the inverted ATN line: its falling edge (ATN asserted) is the interrupt.
void DriveCIA::atnStep(bool asserted) {
    if (previousAtn && !asserted) {
        // Releasing ATN raises no interrupt; it arms FLAG for the next assertion.
        flag = true;
        previousFlag = true;
    } else if (!previousAtn && asserted) {
        flag = false;
        if (previousFlag) raiseIcr(kFlag);
        previousFlag = false;
    }
    previousAtn = asserted;
}

void DriveCIA::updateSerialOutputs() {
    if (drive == nullptr || !busWired) return;
    const uint8_t prb = reg[PRB];
    const uint8_t ddrb = reg[DDRB];
    // Port B bit 1 pulls DATA directly, while bit 4 pulls it only as long as ATN is asserted, so
    // DATA answers ATN without the processor acting. Bits set as inputs pull nothing.
    const bool dataOut = ((ddrb & prb & 0x02) != 0) || (atnInput && (ddrb & prb & 0x10) != 0);
    const bool clkOut = (ddrb & prb & 0x08) != 0;
    drive->setData(dataOut);
    drive->setClk(clkOut);
}

// A change of fields or order here must be matched in readPayload and needs a new payload version,
// since loading accepts just the current one.
void DriveCIA::saveState(StateWriter& writer) const {
    writer.writeU32(kPayloadVersion);
    writer.writeBytes(reg, sizeof reg);
    writer.writeU8(portAPins);
    writer.writeU8(portBPins);
    for (bool pin : {cnt, previousCnt, flag, previousFlag}) writer.writeBool(pin);
    for (uint16_t timer : {timerACounter, timerALatch, timerBCounter, timerBLatch}) writer.writeU16(timer);
    writer.writeBool(timerARunning);
    writer.writeBool(timerBRunning);
    writer.writeBytes(spare, sizeof spare);
    writer.writeBool(spareFlag);
    writer.writeU8(interruptData);
    for (bool line : {previousAtn, atnInput, clkInput, dataInput, sp, previousSp}) writer.writeBool(line);
    writer.writeU8(shiftRegister);
    writer.writeU8(bitCount);
}

bool DriveCIA::loadState(StateReader& reader) {
    // Reading into a copy leaves the chip as it was when the payload is refused.
    DriveCIAState loaded = *this;
    if (!readPayload(reader, loaded)) return false;
    static_cast<DriveCIAState&>(*this) = loaded;
    // Bit 7 stands for a pending source the mask lets through, as the chip keeps it. The pins, CNT
    // and SP stay as saved: the chip takes them from its inputs on its next cycle, as it would have.
    interruptData = uint8_t((interruptData & 0x7F) | (irqPending() ? 0x80 : 0));
    // Sends the restored port values out again, so the host and the bus lines agree with the
    // loaded registers.
    portsWritten();
    return true;
}
