/*
 * Turns level changes on a 6522's control lines into interrupt flags. The set methods drop
 * repeated levels, store a new one and pass it on as a rising or falling edge; the edge methods
 * compare that with the polarity bit in PCR and call raiseIfr(), which also recomputes IFR bit 7.
 */
#include "iec/Via6522ControlLines.h"

void Via6522ControlLines::setCA1(bool level, Via6522Ports& chip) {
    if (level == ca1) return;
    ca1 = level;
    edgeCA1(level, !level, chip);
}

void Via6522ControlLines::setCA2(bool level, Via6522Ports& chip) {
    if (level == ca2) return;
    ca2 = level;
    edgeCA2(level, !level, chip);
}

void Via6522ControlLines::setCB1(bool level, Via6522Ports& chip) {
    if (level == cb1) return;
    cb1 = level;
    edgeCB1(level, !level, chip);
}

void Via6522ControlLines::setCB2(bool level, Via6522Ports& chip) {
    if (level == cb2) return;
    cb2 = level;
    edgeCB2(level, !level, chip);
}

void Via6522ControlLines::edgeCA1(bool rising, bool falling, Via6522Ports& chip) {
    // With PCR bit 0 set, a change from low to high raises the flag and the fall back is ignored;
    // with it clear, the reverse.
    if ((chip.registers[Via6522Ports::PCR] & 0x01) ? rising : falling) chip.raiseIfr(Via6522Ports::kIfrCa1);
}

void Via6522ControlLines::edgeCA2(bool rising, bool falling, Via6522Ports& chip) {
    if (chip.registers[Via6522Ports::PCR] & 0x08) return;  // CA2 is an output
    if ((chip.registers[Via6522Ports::PCR] & 0x02) ? rising : falling) chip.raiseIfr(Via6522Ports::kIfrCa2);
}

void Via6522ControlLines::edgeCB1(bool rising, bool falling, Via6522Ports& chip) {
    if ((chip.registers[Via6522Ports::PCR] & 0x10) ? rising : falling) chip.raiseIfr(Via6522Ports::kIfrCb1);
}

void Via6522ControlLines::edgeCB2(bool rising, bool falling, Via6522Ports& chip) {
    if (chip.registers[Via6522Ports::PCR] & 0x80) return;  // CB2 is an output
    if ((chip.registers[Via6522Ports::PCR] & 0x20) ? rising : falling) chip.raiseIfr(Via6522Ports::kIfrCb2);
}
