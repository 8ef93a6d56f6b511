#pragma once

#include <cstddef>
#include <cstdint>

#include "iec/ViaRegisterView.h"

// What the earlier 1541 and 1571 VIAs share: the register file with its interrupt flag rules, the
// register numbers and interrupt bits of the 6522, and how a drive wires its port pins. Each chip
// keeps its own timers and decides which accesses acknowledge which flags.
struct Via6522Ports {
    static constexpr uint8_t kIfrCa2 = 0x01;
    static constexpr uint8_t kIfrCa1 = 0x02;
    static constexpr uint8_t kIfrSr = 0x04;
    static constexpr uint8_t kIfrCb2 = 0x08;
    static constexpr uint8_t kIfrCb1 = 0x10;
    static constexpr uint8_t kIfrT2 = 0x20;
    static constexpr uint8_t kIfrT1 = 0x40;

    enum Register : uint8_t {
        ORB = 0, ORA = 1, DDRB = 2, DDRA = 3, T1CL = 4, T1CH = 5, T1LL = 6, T1LH = 7,
        T2CL = 8, T2CH = 9, SR = 10, ACR = 11, PCR = 12, IFR = 13, IER = 14, REG15 = 15
    };

    // Outputs where the direction bits are 1, the pins elsewhere.
    static uint8_t portValue(uint8_t output, uint8_t direction, uint8_t pins) {
        return uint8_t((output & direction) | (pins & ~direction));
    }
    // The serial port's PB5/PB6 device-number jumpers: devices 8-11, 0 for any other number.
    static uint8_t withJumpers(uint8_t pins, int device) {
        const int jumpers = (device >= 8 && device <= 11) ? device - 8 : 0;
        return uint8_t((pins & 0x9F) | ((jumpers & 1) << 5) | ((jumpers & 2) << 5));
    }
    // The disk controller's PB4 (0 = write protected) and PB7 (0 over a SYNC).
    static uint8_t withDiskSense(uint8_t pins, bool writeProtected, bool sync) {
        return uint8_t((pins & 0x6F) | (writeProtected ? 0 : 0x10) | (sync ? 0 : 0x80));
    }
    // Write mode: port A all outputs, CA2 output high and CB2 output low.
    static bool writeModeSelected(uint8_t ddra, uint8_t pcr) {
        return ddra == 0xFF && (pcr & 0x0E) == 0x0E && (pcr >> 5) == 6;
    }
    // The disk controller's port B for the monitor: 1, then motor, lamp and density zone.
    static uint32_t mechanicsView(uint8_t ddrb, uint8_t orb) {
        const uint8_t out = uint8_t(ddrb & orb);
        const uint32_t zone = uint32_t(((out & 0x20) ? 1 : 0) | ((out & 0x40) ? 2 : 0));
        return 1u | uint32_t((out >> 2) & 1) << 8 | uint32_t((out >> 3) & 1) << 16 | zone << 24;
    }

    bool interruptActive() const { return (registers[IFR] & registers[IER] & 0x7F) != 0; }
    // IFR OR / AND NOT the bits, then bit 7 recomputed.
    void raiseIfr(uint8_t bits) {
        registers[IFR] = uint8_t(registers[IFR] | bits);
        refreshIfr();
    }
    void clearIfr(uint8_t bits) {
        registers[IFR] = uint8_t(registers[IFR] & ~bits);
        refreshIfr();
    }
    // A register-13 write acknowledges the flags named by bits 0-6.
    void acknowledgeIfr(uint8_t value) { clearIfr(uint8_t(value & 0x7F)); }
    // A register-14 write: bit 7 set enables the named sources, clear disables them. IFR bit 7 is left
    // to the chip.
    void storeIer(uint8_t value) {
        if (value & 0x80)
            registers[IER] = uint8_t((registers[IER] | value) & 0x7F);
        else
            registers[IER] = uint8_t(registers[IER] & ~value & 0x7F);
    }
    void refreshIfr() { registers[IFR] = uint8_t((registers[IFR] & 0x7F) | (interruptActive() ? 0x80 : 0)); }
    ViaRegisterView registerFile() const {
        ViaRegisterView view;
        for (size_t i = 0; i < 16; ++i) view.registers[i] = &registers[i];
        return view;
    }

    // ORB, ORA, DDRB, DDRA, the counter views, latches, SR, ACR, PCR, IFR, IER, and the register-15
    // byte (what each chip keeps there is its own).
    uint8_t registers[16] = {};
};
