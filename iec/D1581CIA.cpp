/*
 * Translates between the CIA's port and serial signals and the drive's bus lines, motor, side and
 * lamp. Register writes and bus changes both end in pushOutputs(), which decodes port B, drives
 * DATA and CLK and then refreshes the input pins. The stored line levels are true for asserted,
 * whereas FLAG, SP and CNT take the electrical level and so get the inverse. A pair of ring
 * buffers keeps recent port traffic for the debug view.
 */
#include "iec/D1581CIA.h"

#include "iec/D1581.h"

namespace {
// A latch bit counts only while its pin is an output: PRB 0x08 with DDRB 0x00 gives false.
bool outputSet(uint8_t pr, uint8_t ddr, uint8_t bit) { return (ddr & bit) != 0 && (pr & bit) != 0; }

// The write history shares this helper, so its record must remain usable as a read record.
void fillRecord(CiaReadRecord& entry, uint16_t pc, uint16_t returnAddress, uint16_t address, uint8_t reg, uint8_t value) {
    entry.valid = true;
    entry.pc = pc;
    entry.returnAddress = returnAddress;
    entry.address = address;
    entry.reg = reg;
    entry.value = value;
}
}  // namespace

D1581CIA::Decode D1581CIA::decodeOutputs() const {
    const uint8_t prb = reg[PRB];
    const uint8_t ddrb = reg[DDRB];
    Decode d;
    // PB5 enables the DATA and CLK drivers when it is an output at 0; the ATN acknowledge works
    // without it. With DDRB 0x3A, PRB 0x02 pulls DATA, 0x22 does not, and 0x32 pulls it only while
    // ATN is asserted.
    d.busDirOutput = (ddrb & 0x20) != 0 && (prb & 0x20) == 0;
    d.atnAckDataLow = outputSet(prb, ddrb, 0x10) && atnIn;
    d.datOutLow = d.busDirOutput && outputSet(prb, ddrb, 0x02);
    d.clkOutLow = d.busDirOutput && outputSet(prb, ddrb, 0x08);
    return d;
}

// Asserted lines read as 1, and the drive sees its own pull on DATA and CLK too. With only ATN
// asserted, nothing driven and no write protection the result is 0x3A + 0x40 + 0x80 = 0xFA.
uint8_t D1581CIA::portBPins() const {
    const Decode d = decodeOutputs();
    uint8_t pins = 0x3A;  // PB1, PB3, PB4 and PB5 read 1
    if (dataIn || d.dataLow()) pins |= 0x01;
    if (clkIn || d.clkOutLow) pins |= 0x04;
    if (atnIn) pins |= 0x80;
    if (drive == nullptr || !drive->mechanics.writeProtect) pins |= 0x40;
    return pins;
}

uint8_t D1581CIA::portAPins() const {
    if (drive == nullptr) return 0xFF;
    // The switch bits start at 0 and come from the low two bits of the device number, bit 1 on PA3
    // and bit 0 on PA4. Device 8 gives 0xE7 and device 9 gives 0xF7, or 0xF5 with a disk in and
    // the motor running.
    uint8_t pins = 0xE7;
    if (drive->hasDisk() && drive->isMotorOn()) pins = uint8_t(pins & ~0x02);
    if (drive->deviceNumber & 2) pins |= 0x08;
    if (drive->deviceNumber & 1) pins |= 0x10;
    return pins;
}

void D1581CIA::updatePins() {
    setPortAInputs(portAPins());
    setPortBInputs(portBPins());
}

// Setting a line makes the bus report back to the drive, which lands in setBusInputs again: the
// busy flag keeps that nested call from pushing a second time.
void D1581CIA::pushOutputs() {
    if (busy) return;
    busy = true;
    if (drive != nullptr) {
        const Decode d = decodeOutputs();
        drive->setData(d.dataLow());
        drive->setClk(d.clkOutLow);
    }
    // Nested bus reports have stored their levels by now without pushing, so the pins are computed
    // from the newest lines.
    updatePins();
    busy = false;
}

// Bits whose pins are inputs leave the side, motor and lamp as they were. PRA 0x01 with DDRA 0x25
// selects side 1, starts the motor and lights the lamp. The final push lets the disk-ready pin
// follow the motor.
void D1581CIA::portAWritten(uint8_t pra, uint8_t ddra) {
    if (drive == nullptr) return;
    if (ddra & 0x01) drive->mechanics.side = uint8_t(pra & 1);
    if (ddra & 0x04) {
        if (pra & 0x04) drive->motorOff();
        else drive->motorOn();
    }
    if (ddra & 0x20) drive->activityLamp = (pra & 0x20) == 0;
    pushOutputs();
}

void D1581CIA::portBWritten(uint8_t prb, uint8_t ddrb) {
    (void)prb;
    (void)ddrb;
    pushOutputs();
}

void D1581CIA::setBusInputs(bool atn, bool clk, bool data, bool srq) {
    atnIn = atn;
    clkIn = clk;
    dataIn = data;
    srqIn = srq;
    // FLAG is touched only when ATN really changes, so other line changes cannot repeat its
    // interrupt.
    if (atn != lastAtn) {
        setFlagPin(!atn);
        lastAtn = atn;
    }
    // SP is set before CNT because a CIA samples the data bit on the rising CNT edge.
    setSerialInput(!data);
    setCNT(!srq);
    pushOutputs();
}

void D1581CIA::irqChanged(bool level) {
    (void)level;
    if (drive != nullptr) drive->updateIrq();
}

// A 1 bit releases DATA and a 0 bit pulls it low.
void D1581CIA::serialBitOut(bool bit) {
    if (drive != nullptr) drive->setData(!bit);
}

void D1581CIA::serialClockPulse() {
    if (drive == nullptr) return;
    drive->setSrq(1);
    drive->setSrq(0);
}

void D1581CIA::serialDone() {
    if (drive == nullptr) return;
    drive->setData(false);
    drive->setSrq(0);
}

void D1581CIA::reset() {
    DriveCIA::reset();
    atnIn = clkIn = dataIn = srqIn = false;
    // ATN now counts as released, so a caller that finds it asserted must use setLastAtn() first
    // to avoid an edge. The histories are kept.
    lastAtn = false;
    busy = false;
    setPortAInputs(0xFF);
    setPortBInputs(0xFF);
}

void D1581CIA::recordWrite(uint16_t pc, uint16_t returnAddress, uint16_t address, uint8_t reg, uint8_t value) {
    CiaWriteRecord& entry = writeHistory[writeIndex];
    fillRecord(entry, pc, returnAddress, address, reg, value);
    // The caller has already written the register, so these are the values after the write.
    entry.prAfter = this->reg[PRB];
    entry.ddr = this->reg[DDRB];
    writeIndex = uint8_t((writeIndex + 1) % writeHistory.size());
}

void D1581CIA::recordRead(uint16_t pc, uint16_t returnAddress, uint16_t address, uint8_t reg, uint8_t value) {
    // Counts repeats, not reads: after a different value, three equal reads leave 2.
    if (value == lastReadValue) {
        ++sameCount;
    } else {
        lastReadValue = value;
        sameCount = 0;
    }
    fillRecord(readHistory[readIndex], pc, returnAddress, address, reg, value);
    readIndex = uint8_t((readIndex + 1) % readHistory.size());
}

CiaDebugView D1581CIA::debugView() const {
    CiaDebugView view;
    view.present = true;
    view.chipName = "1581";
    view.pr = reg[PRB];
    view.ddr = reg[DDRB];
    view.rawPortA = portAInputs;
    view.rawPortB = portBInputs;
    view.atnIn = atnIn;
    view.clkIn = clkIn;
    view.dataIn = dataIn;
    view.srqIn = srqIn;
    const Decode d = decodeOutputs();
    view.busDirOutput = d.busDirOutput;
    view.atnAckDataLow = d.atnAckDataLow;
    view.datOutLow = d.datOutLow;
    view.clkOutLow = d.clkOutLow;
    view.atnLow = atnIn;
    view.clkLow = clkIn || d.clkOutLow;
    view.dataLow = dataIn || d.dataLow();
    view.dataLowOut = d.dataLow();
    view.clkLowOut = d.clkOutLow;
    // The eight most recent writes and all eight reads, oldest first.
    for (size_t i = 0; i < view.lastWrites.size(); ++i)
        view.lastWrites[i] = writeHistory[(writeIndex + writeHistory.size() - view.lastWrites.size() + i) % writeHistory.size()];
    // readIndex is the next slot to be overwritten and thus the oldest; at 3 the order is 3 to 7,
    // then 0 to 2.
    for (size_t i = 0; i < view.lastReads.size(); ++i) view.lastReads[i] = readHistory[(readIndex + i) % readHistory.size()];
    view.sameCount = sameCount;
    view.repeatedValue = lastReadValue;
    return view;
}
