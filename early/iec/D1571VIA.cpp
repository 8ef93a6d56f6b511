/*
 * Serves the drive processor's register accesses for either VIA and turns them into drive actions.
 * A write stores its byte and then acts through the owner: bus lines, head, motor, density, side
 * or clock speed. Events from outside run the other way: bus levels, ATN edges, CLK releases and
 * disk bytes change pins, latches and IFR flags, which the processor meets on a read or as an
 * interrupt. The live timer counters are kept beside the registers and copied into them as they
 * count. attach() must set the role first, since role 0 does neither job.
 */
#include "iec/D1571VIA.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1571.h"
#include "iec/IECBUS.h"

D1571VIA::D1571VIA() { reset(); }

void D1571VIA::attach(Drive* owningDrive, int32_t viaRole) {
    drive = owningDrive;
    // Any drive other than a 1571 leaves owner null; the line, head and motor work tests for that
    // and is skipped.
    owner = dynamic_cast<D1571*>(owningDrive);
    role = viaRole;
    if (role == 1) updateSerialOutputs();
}

void D1571VIA::reset() {
    portBPins = portAPins = 0;
    for (uint8_t& reg : registers) reg = 0;
    t1Counter = t1Latch = t2Counter = t2Latch = 0;
    t1Running = t2Running = false;
    shiftInBuffer = shiftInCount = 0;
    fastSerialInput = false;
    led = sync = byteReady = false;
    diskLatch = 0xFF;
    // With DDRB now zero this releases DATA and CLK. The role and the owner survive a reset.
    if (role == 1) updateSerialOutputs();
}

uint32_t D1571VIA::portView() const { return role == 2 ? mechanicsView(registers[DDRB], registers[ORB]) : 0; }

// ---- Timers ----

// Whole stretches at once: only a counter reaching zero needs a step of its own.
void D1571VIA::tickTimer1(uint32_t cycles) {
    // With counter 3, latch 5 and 10 cycles in free-running mode, the loop flags after 3 and again
    // after 5 more, then leaves the counter at 3. The zero test also ends the loop when the latch
    // is 0, where subtracting nothing from `cycles` would spin forever.
    while (cycles > 0 && t1Running && t1Counter != 0) {
        if (t1Counter > cycles) {
            t1Counter = uint16_t(t1Counter - cycles);
            showTimer1();
            return;
        }
        cycles -= t1Counter;
        t1Counter = 0;
        showTimer1();
        raiseIfr(kIfrT1);
        // A free-running reload shows in the counter bytes only from the next count on.
        if (registers[ACR] & 0x40)
            t1Counter = t1Latch;
        else
            t1Running = false;
    }
}

void D1571VIA::tickTimer2(uint32_t cycles) {
    if (t2Counter == 0) return;
    if (t2Counter > cycles) {
        t2Counter = uint16_t(t2Counter - cycles);
        showTimer2();
        return;
    }
    // Reached when the counter is at most `cycles`; the cycles left over are dropped because this
    // timer does not reload.
    t2Counter = 0;
    showTimer2();
    t2Running = false;
    raiseIfr(kIfrT2);
}

// ---- Registers ----

uint8_t D1571VIA::readPortA(bool takeByte) {
    const uint8_t ddra = registers[DDRA];
    uint8_t pins = portAPins;
    if (owner != nullptr && role == 1) {
        // Bits 1, 2, 5 and 6 come from the stored pins, bits 3 and 4 read high, and bits 0 and 7
        // are active low. On track index 0 with no ready signal and stored pins of 0 the result is
        // $98.
        pins = uint8_t((pins & 0x66) | 0x18 | (owner->surface().trackIndex == 0 ? 0 : 0x01) |
                       (owner->readySignal() ? 0 : 0x80));
    } else if (owner != nullptr && role == 2) {
        pins = diskLatch;
        // Only a read through ORA consumes the byte; REG15 returns the same value and leaves
        // byteReady and the CA1 flag standing.
        if (takeByte) byteReady = false;
    }
    return portValue(registers[ORA], ddra, pins);
}

uint8_t D1571VIA::readRegister(uint8_t reg) {
    switch (reg) {
    case ORB: {
        const uint8_t ddrb = registers[DDRB];
        uint8_t pins = portBPins;
        if (owner != nullptr && role == 1) {
            pins = withJumpers(pins, owner->deviceNumber);
        } else if (owner != nullptr && role == 2) {
            pins = withDiskSense(pins, owner->surface().writeProtect, sync);
        }
        return portValue(registers[ORB], ddrb, pins);
    }
    case ORA: {
        const uint8_t value = readPortA(true);
        clearIfr(kIfrCa1);
        return value;
    }
    case REG15: return readPortA(false);
    case T1CH: {
        const uint8_t value = registers[T1CH];
        clearIfr(kIfrT1);
        return value;
    }
    case SR: {
        const uint8_t value = role == 2 ? diskLatch : registers[SR];
        clearIfr(kIfrSr);
        return value;
    }
    // An IER write leaves the summary bit stale, so it is recomputed before the processor sees it.
    case IFR: refreshIfr(); return registers[IFR];
    default: return reg < 16 ? registers[reg] : 0xFF;
    }
}

// `outputs` is the DDRB mask: a function whose pins are inputs keeps its last setting. Density is
// ORB bits 5 and 6, so $40 in ORB selects 2.
void D1571VIA::applyDiskOutputs(uint8_t outputs) {
    if (owner == nullptr) return;
    const uint8_t orb = registers[ORB];
    if (outputs & 0x04) {
        if (orb & 0x04)
            owner->motorOn();
        else
            owner->motorOff();
    }
    if (outputs & 0x08) led = (orb & 0x08) != 0;
    if (outputs & 0x60) owner->setDensity(uint8_t((orb >> 5) & 3));
}

void D1571VIA::writeRegister(uint8_t reg, uint8_t value) {
    switch (reg) {
    case ORB: {
        const uint8_t old = registers[ORB];
        registers[ORB] = value;
        if (role == 1) {
            updateSerialOutputs();
        } else if (role == 2 && owner != nullptr) {
            // The stepper needs both the old and the new phase to tell the direction: ORB going
            // from $01 to $02 calls stepHead(1, 2). A write that leaves the low two bits alone
            // moves nothing.
            if ((old ^ value) & 0x03) owner->stepHead(uint8_t(old & 3), uint8_t(value & 3));
            applyDiskOutputs(registers[DDRB]);
        }
        return;
    }
    case ORA:
        registers[ORA] = value;
        applyPortAOutputs(value);
        return;
    case DDRB:
        registers[DDRB] = value;
        // A pin that becomes an output starts driving the ORB bit already stored, so the lines are
        // worked out again.
        if (role == 1) updateSerialOutputs();
        else if (role == 2) applyDiskOutputs(value);
        return;
    case DDRA:
        registers[DDRA] = value;
        applyPortAOutputs(registers[ORA]);
        if (role == 2) reapplyWriteMode();
        return;
    case T1CL:
        registers[T1CL] = value;
        t1Counter = uint16_t((t1Counter & 0xFF00) | value);
        return;
    case T1CH:
        registers[T1CH] = value;
        // Writing $34 to T1CL and then $12 here starts the count at $1234. The reload value is
        // separate and comes from T1LL and T1LH.
        t1Counter = uint16_t(value << 8 | registers[T1CL]);
        t1Running = true;
        clearIfr(kIfrT1);
        return;
    case T1LL:
        registers[T1LL] = value;
        t1Latch = uint16_t((t1Latch & 0xFF00) | value);
        return;
    case T1LH:
        registers[T1LH] = value;
        t1Latch = uint16_t(value << 8 | registers[T1LL]);
        return;
    case T2CL:
        registers[T2CL] = value;
        t2Counter = uint16_t((t2Counter & 0xFF00) | value);
        return;
    case T2CH:
        registers[T2CH] = value;
        t2Counter = t2Latch = uint16_t(value << 8 | registers[T2CL]);
        t2Running = true;
        clearIfr(kIfrT2);
        return;
    case SR: registers[SR] = value; return;
    case ACR: registers[ACR] = value; return;
    case PCR:
        registers[PCR] = value;
        if (role == 2) reapplyWriteMode();
        return;
    case IFR: acknowledgeIfr(value); return;
    case IER:
        storeIer(value);  // the summary bit waits for the next operation that recomputes it
        return;
    case REG15:
        registers[ORA] = value;
        registers[REG15] = value;
        applyPortAOutputs(value);
        return;
    default: return;
    }
}

void D1571VIA::reapplyWriteMode() {
    if (role != 2 || owner == nullptr) return;
    owner->setWriteMode(writeModeSelected(registers[DDRA], registers[PCR]));
}

// ---- Serial side ----

void D1571VIA::applyPortAOutputs(uint8_t value) {
    if (owner == nullptr) return;
    const uint8_t ddra = registers[DDRA];
    // The disk side's port A reaches the head when the write logic takes its next byte.
    if (role == 2) return;
    if (role != 1) return;
    // Bits 1, 2 and 5 take effect only where DDRA makes them outputs, which is why a DDRA write
    // also comes through here with the stored ORA.
    if (ddra & 0x02) {
        owner->fastSerialOut = (value & 0x02) != 0;
        updateSerialOutputs();
    }
    if (ddra & 0x04) owner->setSide((value & 0x04) != 0);
    if (ddra & 0x20) owner->twoMhz = (value & 0x20) != 0;
}

void D1571VIA::updateSerialOutputs() {
    if (owner == nullptr) return;
    const uint8_t ddrb = registers[DDRB];
    const uint8_t orb = registers[ORB];
    // With DDRB $1A, ORB $00 and ATN asserted, the acknowledge term alone pulls DATA; writing $10
    // to ORB lets it go again.
    const bool dataLow = ((ddrb & orb & 0x02) != 0) || ((ddrb & 0x10) && (portBPins & 0x80) && !(orb & 0x10));
    const bool clkLow = (ddrb & orb & 0x08) != 0;
    owner->setData(dataLow);
    owner->setClk(clkLow);
}

void D1571VIA::setBusInputs(bool atn, bool clk, bool data) {
    const uint8_t before = portBPins;
    portBPins = uint8_t((portBPins & 0x7A) | (data ? 0x01 : 0) | (clk ? 0x04 : 0) | (atn ? 0x80 : 0));
    // ATN is the one input that feeds the outputs, through the acknowledge. No CA1 flag is raised
    // here, so handing over levels after a reset causes no ATN interrupt; edgeCA1() does that.
    if (role == 1 && ((before ^ portBPins) & 0x80)) updateSerialOutputs();
}

void D1571VIA::edgeCA1(bool first, bool second) {
    // The line handler passes asserted and its opposite, so PCR bit 0 set flags ATN being asserted
    // and clear flags its release.
    if ((registers[PCR] & 0x01) ? first : second) raiseIfr(kIfrCa1);
}

void D1571VIA::shiftInBit(bool clkReleased, bool) {
    if (role != 1) return;
    fastSerialInput = (registers[ACR] & 0x0C) == 0x04;
    if (!fastSerialInput || !clkReleased) return;
    bool dataReleased = true;
    if (owner != nullptr) dataReleased = owner->bus != nullptr ? owner->bus->dataLevel != 0 : !owner->lineDataLow;
    // Bits arrive lowest first, a released DATA line counting as 1: the sequence 1, 0, 1, 0, 0, 0,
    // 0, 0 gives $05. Bits are only ever ORed in, so the buffer has to start each byte at zero.
    shiftInBuffer = uint8_t(shiftInBuffer | ((dataReleased ? 1 : 0) << shiftInCount));
    if (++shiftInCount == 8) {
        registers[SR] = shiftInBuffer;
        shiftInBuffer = shiftInCount = 0;
        raiseIfr(kIfrSr);
    }
}

// ---- Disk side ----

void D1571VIA::onDiskByte(uint8_t value, bool syncByte) {
    if (role != 2) return;
    sync = syncByte;
    // A sync mark withdraws any waiting byte and leaves diskLatch as it was.
    if (syncByte) {
        clearByteReady();
        return;
    }
    // The latch is filled before the flag and the SO pulse, so whoever responds to them finds the
    // new byte.
    diskLatch = value;
    byteReady = true;
    raiseIfr(kIfrCa1);
    if (owner != nullptr) owner->processor().pulseSO();
}

void D1571VIA::signalByteReady() {
    if (role != 2) return;
    // Gives the same signals as an arriving byte but keeps the latch and the sync state; the
    // surface uses it while writing.
    byteReady = true;
    raiseIfr(kIfrCa1);
    if (owner != nullptr) owner->processor().pulseSO();
}

void D1571VIA::clearByteReady() {
    byteReady = false;
    clearIfr(kIfrCa1);
}

// ---- State ----

void D1571VIA::saveState(StateWriter& writer) const {
    // The order is the format, and readPayload() must mirror it: 4 + 1 + 6 + 12 + 10 + 7 bytes
    // make the 40 of kPayloadSize.
    writer.writeU32(kPayloadVersion);
    writer.writeU8(uint8_t(role));
    for (uint8_t value : {portAPins, portBPins, registers[ORB], registers[ORA], registers[DDRA], registers[DDRB]})
        writer.writeU8(value);
    for (int reg = T1CL; reg <= REG15; ++reg) writer.writeU8(registers[reg]);
    writer.writeU16(t1Counter);
    writer.writeU16(t1Latch);
    writer.writeBool(t1Running);
    writer.writeU16(t2Counter);
    writer.writeU16(t2Latch);
    writer.writeBool(t2Running);
    writer.writeU8(shiftInBuffer);
    writer.writeU8(shiftInCount);
    for (bool flag : {fastSerialInput, led, sync}) writer.writeBool(flag);
    writer.writeU8(diskLatch);
    writer.writeBool(byteReady);
}

bool D1571VIA::readPayload(StateReader& reader) {
    uint32_t version = 0;
    uint8_t savedRole = 0;
    if (!reader.readU32(version) || version != kPayloadVersion || !reader.readU8(savedRole)) return false;
    // A payload of the other role would turn a serial port into a disk controller.
    if (int32_t(savedRole) != role) return reader.refuse("VIA's role", "is the other VIA's");
    // Fields are overwritten as they are read, so a failure midway leaves a mixture; call this
    // only on a copy.
    for (uint8_t* value : {&portAPins, &portBPins, &registers[ORB], &registers[ORA], &registers[DDRA], &registers[DDRB]}) {
        if (!reader.readU8(*value)) return false;
    }
    for (int reg = T1CL; reg <= REG15; ++reg) {
        if (!reader.readU8(registers[reg])) return false;
    }
    if (!reader.readU16(t1Counter) || !reader.readU16(t1Latch) || !reader.readBool(t1Running) ||
        !reader.readU16(t2Counter) || !reader.readU16(t2Latch) || !reader.readBool(t2Running) ||
        !reader.readU8(shiftInBuffer) || !reader.readU8(shiftInCount))
        return false;
    for (bool* flag : {&fastSerialInput, &led, &sync}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU8(diskLatch) || !reader.readBool(byteReady)) return false;
    // shiftInBit() completes a byte on reaching exactly 8, so a restored count of 8 or more would
    // step past that test.
    return shiftInCount < 8 || reader.refuse("VIA's shift count", shiftInCount);
}

bool D1571VIA::loadState(StateReader& reader) {
    // Reading into a copy keeps this VIA untouched on refusal; the copy carries the same drive and
    // owner pointers, so assigning it back keeps the wiring.
    D1571VIA loaded = *this;
    if (!loaded.readPayload(reader)) return false;
    *this = loaded;
    refreshIfr();
    showTimer1();
    showTimer2();
    // The bus follows the restored ORB, DDRB and ATN pin only once they are driven out again.
    if (role == 1) updateSerialOutputs();
    return true;
}
