#include "cartridge/REUTransfer.h"

#include "cartridge/ExpansionPortBus.h"
#include "cartridge/REU.h"

void REUTransfer::start(bool baHigh) {
    now.swapStep = SwapStep::ReadOnBa;
    now.verifyStopPending = false;
    now.baWasHigh = baHigh;
}

void REUTransfer::stop() {
    now.swapStep = SwapStep::Read;
    now.verifyStopPending = false;
}

uint8_t REUTransfer::readReuByte() {
    const uint32_t at = reu.reuAddress24() & reu.decodeMask();
    if (at < reu.ram.size()) now.dataLatch = reu.ram[at];
    return now.dataLatch;
}

void REUTransfer::writeReuByte(uint8_t value) {
    now.dataLatch = value;
    const uint32_t at = reu.reuAddress24() & reu.decodeMask();
    if (at < reu.ram.size()) reu.ram[at] = value;
}

void REUTransfer::cycle(bool baHigh, bool aecHigh, bool baFellLate) {
    ExpansionPortBus& c64 = *reu.memory;
    if ((reu.command & 0x03) == 2) {
        now.baWasHigh = baHigh;
        if (aecHigh) {
            swapCycle(c64, baHigh);
        } else if (now.swapStep == SwapStep::ReadHeld) {
            now.swapStep = SwapStep::ReadKept;
        }
        return;
    }
    // BA falls three cycles before the VIC takes the bus. A fetch writes and needs nothing back from
    // the bus, so the controller still gives the first of those cycles to its write; a read waits.
    // The block's last byte is the exception: it waits for BA high as a read does (reutiming2 c and
    // d: the closing colour of a transfer whose last byte falls in a bad line's or sprite 7's first
    // BA-low cycle shows only once BA is high again, the byte before it in that cycle at once).
    const bool seen = (baHigh && aecHigh) || baFellLate;
    const bool firstLow = !seen && now.baWasHigh;
    now.baWasHigh = seen;
    const bool writeInFirstLow = firstLow && aecHigh && (reu.command & 0x03) == 1 && reu.transferLength != 1;
    if (!seen && !writeInFirstLow) return;
    if (now.verifyStopPending) {
        // The comparison is judged while the next byte is already being compared: that cycle is
        // spent, and when it is the block's last byte and matches, the block counts as ended too.
        now.verifyStopPending = false;
        if (reu.transferLength == 1 && c64.dmaRead(reu.c64Address) == readReuByte()) reu.status |= REU::kEndOfBlock;
        reu.endTransfer();
        return;
    }
    bool differs = false;
    switch (reu.command & 0x03) {
        case 0: writeReuByte(c64.dmaRead(reu.c64Address)); break;
        case 1: {
            c64.dmaWrite(reu.c64Address, readReuByte());
            // The block's first byte written in BA's first low cycle does not count: the controller
            // writes it again once BA is high (badoublewrite: the DMA started in the cycle BA falls
            // leaves its first colour in $D021 over the bad line, and the same colour comes again
            // after it, where a start one cycle earlier shows the second colour).
            const bool firstByte = now.swapStep == SwapStep::ReadOnBa;
            now.swapStep = SwapStep::Read;
            if (firstByte && !seen) return;
            byteDone(false);
            // The controller fetches the next byte ahead: a following address with RAM drives the latch.
            if (const uint32_t next = reu.reuAddress24() & reu.decodeMask(); next < reu.ram.size()) now.dataLatch = reu.ram[next];
            return;
        }
        default: differs = c64.dmaRead(reu.c64Address) != readReuByte(); break;
    }
    byteDone(differs);
}

// A swap's byte is a read and then a write of the C64 address, one cycle each, in cycles where the
// VIC leaves the bus (AEC high). BA decides how they meet a VIC pause:
// - BA already low at the read: the controller holds the read on the bus and its latch follows it
//   until the VIC takes the bus; the write goes out in the first cycle BA is high again. When the
//   VIC hands the bus back with BA still low (a sprite right after a bad line), the byte starts over.
// - BA falls between read and write: the write is held back and the byte starts over with a fresh
//   read once BA is high.
// - The block's last byte: its write goes out with BA low too, and the block ends.
// - The first byte's read waits for BA high: the controller has not been driving the bus.
void REUTransfer::swapCycle(ExpansionPortBus& c64, bool baHigh) {
    const bool lastByte = reu.transferLength == 1;
    switch (now.swapStep) {
        case SwapStep::ReadOnBa:
            if (!baHigh) return;
            [[fallthrough]];
        case SwapStep::Read:
            now.swapC64 = c64.dmaRead(reu.c64Address);
            now.swapReu = readReuByte();
            now.swapStep = (baHigh || lastByte) ? SwapStep::Write : SwapStep::ReadHeld;
            return;
        case SwapStep::ReadHeld:
            if (!baHigh) {
                now.swapC64 = c64.dmaRead(reu.c64Address);
                return;
            }
            break;
        case SwapStep::ReadKept:
            if (!baHigh) {
                now.swapStep = SwapStep::ReadOnBa;
                return;
            }
            break;
        case SwapStep::Write:
            if (!baHigh && !lastByte) {
                now.swapStep = SwapStep::ReadOnBa;
                return;
            }
            break;
    }
    now.swapStep = SwapStep::Read;
    c64.dmaWrite(reu.c64Address, now.swapReu);
    writeReuByte(now.swapC64);
    byteDone(false);
}

void REUTransfer::byteDone(bool differs) {
    if (!(reu.addressControl & REU::kFixC64)) ++reu.c64Address;
    if (!(reu.addressControl & REU::kFixReu)) {
        const uint32_t next = reu.reuAddress24() + 1;
        reu.reuAddress = static_cast<uint16_t>(next);
        reu.reuBank = static_cast<uint8_t>((next >> 16) & reu.bankBits());
    }
    if (reu.transferLength == 1) {
        reu.status |= differs ? (REU::kEndOfBlock | REU::kVerifyError) : REU::kEndOfBlock;
        reu.endTransfer();
        return;
    }
    --reu.transferLength;
    if (differs) {
        reu.status |= REU::kVerifyError;
        now.verifyStopPending = true;
    }
}

// The transfer's phase as one saved byte: 0 idle or a swap's read next, 1 a swap's write next, 2 a
// verify stopping, 3 a swap's held read, 4 a swap's read waiting for BA, 5 a swap's kept read.
uint8_t REUTransfer::phaseCode() const {
    if (now.verifyStopPending) return 2;
    switch (now.swapStep) {
        case SwapStep::Write: return 1;
        case SwapStep::ReadHeld: return 3;
        case SwapStep::ReadOnBa: return 4;
        case SwapStep::ReadKept: return 5;
        default: return 0;
    }
}

REUTransfer::SwapStep REUTransfer::swapStepOf(uint8_t phase) {
    switch (phase) {
        case 1: return SwapStep::Write;
        case 3: return SwapStep::ReadHeld;
        case 4: return SwapStep::ReadOnBa;
        case 5: return SwapStep::ReadKept;
        default: return SwapStep::Read;
    }
}
