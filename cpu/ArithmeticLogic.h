#pragma once

#include <cstdint>

#include "cpu/CpuRegisters.h"

// The 6510's arithmetic and logic: what an instruction does to the registers with the byte it has
// read. Nothing here touches the bus, so that the instruction path and the micro-op path compute
// every result identically. Decimal mode follows the NMOS 6510. The one datum of its own is the
// constant ANE mixes in, which differs from chip to chip.
class ArithmeticLogic {
public:
    using Flags = CpuRegisters;

    static void oraCore(CpuRegisters& r, uint8_t value) { r.a |= value; r.setNZ(r.a); }
    static void andCore(CpuRegisters& r, uint8_t value) { r.a &= value; r.setNZ(r.a); }
    static void eorCore(CpuRegisters& r, uint8_t value) { r.a ^= value; r.setNZ(r.a); }
    static void addWithCarry(CpuRegisters& r, uint8_t value);
    static void subtractWithBorrow(CpuRegisters& r, uint8_t value);
    static void compare(CpuRegisters& r, uint8_t reg, uint8_t value) {
        const unsigned diff = static_cast<unsigned>(reg) - value;
        r.setFlagTo(Flags::FlagC, reg >= value);
        r.setNZ(static_cast<uint8_t>(diff));
    }
    static void bitTest(CpuRegisters& r, uint8_t value) {
        r.sr = static_cast<uint8_t>((r.sr & ~(Flags::FlagN | Flags::FlagV | Flags::FlagZ)) |
                                    (value & (Flags::FlagN | Flags::FlagV)) | ((r.a & value) == 0 ? Flags::FlagZ : 0));
    }
    static uint8_t shiftLeft(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value << 1);
        r.setFlagTo(Flags::FlagC, value & 0x80);
        r.setNZ(result);
        return result;
    }
    static uint8_t shiftRight(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value >> 1);
        r.setFlagTo(Flags::FlagC, value & 0x01);
        r.setNZ(result);
        return result;
    }
    static uint8_t rotateLeft(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>((value << 1) | (r.sr & Flags::FlagC));
        r.setFlagTo(Flags::FlagC, value & 0x80);
        r.setNZ(result);
        return result;
    }
    static uint8_t rotateRight(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>((value >> 1) | ((r.sr & Flags::FlagC) << 7));
        r.setFlagTo(Flags::FlagC, value & 0x01);
        r.setNZ(result);
        return result;
    }
    static uint8_t increment(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value + 1);
        r.setNZ(result);
        return result;
    }
    static uint8_t decrement(CpuRegisters& r, uint8_t value) {
        const uint8_t result = static_cast<uint8_t>(value - 1);
        r.setNZ(result);
        return result;
    }

    // Combined read-modify-write cores: each returns the byte to write back and applies its effect
    // on A and the flags.
    static uint8_t sloCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = shiftLeft(r, value);
        oraCore(r, w);
        return w;
    }
    static uint8_t rlaCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = rotateLeft(r, value);
        andCore(r, w);
        return w;
    }
    static uint8_t sreCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = shiftRight(r, value);
        eorCore(r, w);
        return w;
    }
    static uint8_t rraCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = rotateRight(r, value);
        addWithCarry(r, w);
        return w;
    }
    static uint8_t dcpCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = static_cast<uint8_t>(value - 1);
        compare(r, r.a, w);
        return w;
    }
    static uint8_t iscCore(CpuRegisters& r, uint8_t value) {
        const uint8_t w = static_cast<uint8_t>(value + 1);
        subtractWithBorrow(r, w);
        return w;
    }

    // Immediate-only undocumented cores.
    static void ancCore(CpuRegisters& r, uint8_t value) {
        andCore(r, value);
        r.setFlagTo(Flags::FlagC, r.a & 0x80);
    }
    static void alrCore(CpuRegisters& r, uint8_t value) { r.a = shiftRight(r, static_cast<uint8_t>(r.a & value)); }
    static void arrCore(CpuRegisters& r, uint8_t value);
    static void axsCore(CpuRegisters& r, uint8_t value) {
        const uint8_t t = static_cast<uint8_t>(r.a & r.x);
        r.setFlagTo(Flags::FlagC, t >= value);
        r.x = static_cast<uint8_t>(t - value);
        r.setNZ(r.x);
    }
    // ANE ORs A with a constant of the chip before the AND (see aneConstant); LXA's constant is $EE
    // on the C64s measured as well as on the vectors' 6502.
    void xaaCore(CpuRegisters& r, uint8_t value) const { aneWith(r, aneConstant, value); }
    // ANE whose operand fetch RDY held: the constant's drive is cut short and two of its bits do not
    // reach the result.
    void xaaHeldCore(CpuRegisters& r, uint8_t value) const {
        aneWith(r, static_cast<uint8_t>(aneConstant & ~AneBitsLostToRdy), value);
    }
    static void lxaCore(CpuRegisters& r, uint8_t value) {
        r.a = r.x = static_cast<uint8_t>((r.a | 0xEE) & value);
        r.setNZ(r.a);
    }
    static void lasCore(CpuRegisters& r, uint8_t value) {
        r.a = r.x = r.sp = static_cast<uint8_t>(value & r.sp);
        r.setNZ(r.a);
    }
    // The byte AHX/TAS/SHX/SHY store: the register value ANDed with the base's high byte plus one.
    static uint8_t highByteStoreValue(uint8_t value, uint16_t baseAddress) {
        return static_cast<uint8_t>(value & (((baseAddress >> 8) + 1) & 0xFF));
    }

    // The constant's bits ANE loses when RDY holds its operand fetch.
    static constexpr uint8_t AneBitsLostToRdy = 0x11;
    // The bits ANE ORs into A differ from chip to chip (the analog result of fighting drivers
    // on an internal bus). $EE is the NMOS 6502 the per-opcode vectors were measured on; the machine
    // builder gives the C64's 6510 its own.
    uint8_t aneConstant = 0xEE;

private:
    static void aneWith(CpuRegisters& r, uint8_t constant, uint8_t value) {
        r.a = static_cast<uint8_t>((r.a | constant) & r.x & value);
        r.setNZ(r.a);
    }
};
