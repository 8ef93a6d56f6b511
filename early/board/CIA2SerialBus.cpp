#include "board/CIA2.h"

#include "cpu/CPU.h"
#include "iec/IECBUS.h"

// CIA2's end of the serial bus: the three outputs and the line reports.

void CIA2::driveIECOutputs() {
    if (iecBus == nullptr) return;
    // A set PRA bit pulls the line low through the C64's inverting drivers.
    const uint8_t pulled = static_cast<uint8_t>(ddra & pra);
    iecBus->setC64Atn((pulled & 0x08) == 0);
    iecBus->setC64Clk((pulled & 0x10) == 0);
    iecBus->setC64Data((pulled & 0x20) == 0);
}

void CIA2::onATNChanged(bool asserted) {
    atnAsserted = asserted;
    atnLastSeen = asserted;
}

void CIA2::onCLKChanged(bool asserted) { clkAsserted = asserted; }

void CIA2::onDataChanged(bool asserted) { dataAsserted = asserted; }

void CIA2::onSRQChanged(bool level) {
    const bool falling = srqLevel && !level;
    srqLevel = level;
    if (!falling) return;
    icrFlags |= 0x10;
    updateNmiOutput();
}

void CIA2::decodeCommandByte(uint8_t /*byte*/) {}
