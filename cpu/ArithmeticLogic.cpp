#include "cpu/ArithmeticLogic.h"

// NMOS 6510 arithmetic, decimal mode included.

void ArithmeticLogic::addWithCarry(CpuRegisters& r, uint8_t value) {
    const uint8_t a = r.a;
    const unsigned carry = r.sr & Flags::FlagC;
    const unsigned binary = a + value + carry;
    if ((r.sr & Flags::FlagD) == 0) {
        r.setFlagTo(Flags::FlagV, ((a ^ binary) & ~(a ^ value) & 0x80) != 0);
        r.setFlagTo(Flags::FlagC, binary > 0xFF);
        r.a = static_cast<uint8_t>(binary);
        r.setNZ(r.a);
        return;
    }
    // The NMOS chip adjusts each nibble separately; Z comes from the binary sum, N and V from the
    // sum after the low-nibble adjustment, C from the high-nibble adjustment.
    unsigned low = (a & 0x0F) + (value & 0x0F) + carry;
    if (low > 9) low += 6;
    unsigned high = (a >> 4) + (value >> 4) + (low > 0x0F ? 1 : 0);
    r.setFlagTo(Flags::FlagZ, (binary & 0xFF) == 0);
    r.setFlagTo(Flags::FlagN, (high & 0x08) != 0);
    r.setFlagTo(Flags::FlagV, (((high << 4) ^ a) & ~(a ^ value) & 0x80) != 0);
    if (high > 9) high += 6;
    r.setFlagTo(Flags::FlagC, high > 0x0F);
    r.a = static_cast<uint8_t>((high << 4) | (low & 0x0F));
}

void ArithmeticLogic::subtractWithBorrow(CpuRegisters& r, uint8_t value) {
    const uint8_t a = r.a;
    const int borrow = (r.sr & Flags::FlagC) ? 0 : 1;
    const int diff = a - value - borrow;
    const auto binary = static_cast<uint8_t>(diff);
    r.setFlagTo(Flags::FlagV, ((a ^ value) & (a ^ binary) & 0x80) != 0);
    r.setFlagTo(Flags::FlagC, diff >= 0);
    r.setNZ(binary);
    if ((r.sr & Flags::FlagD) == 0) {
        r.a = binary;
        return;
    }
    // Decimal mode only changes the result; the flags are those of the binary subtraction.
    int low = (a & 0x0F) - (value & 0x0F) - borrow;
    int high = (a >> 4) - (value >> 4);
    if (low < 0) {
        low -= 6;
        --high;
    }
    if (high < 0) high -= 6;
    r.a = static_cast<uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
}

void ArithmeticLogic::arrCore(CpuRegisters& r, uint8_t value) {
    const auto t = static_cast<uint8_t>(r.a & value);
    auto result = static_cast<uint8_t>((t >> 1) | ((r.sr & Flags::FlagC) << 7));
    if ((r.sr & Flags::FlagD) == 0) {
        r.a = result;
        r.setNZ(r.a);
        r.setFlagTo(Flags::FlagC, (r.a & 0x40) != 0);
        r.setFlagTo(Flags::FlagV, (((r.a >> 6) ^ (r.a >> 5)) & 1) != 0);
        return;
    }
    // Decimal ARR: N and Z come from the rotated value, V from the bit-6 change between the AND
    // result and the rotated value, then each nibble is fixed up as ADC would.
    r.setNZ(result);
    r.setFlagTo(Flags::FlagV, ((t ^ result) & 0x40) != 0);
    if ((t & 0x0F) + (t & 0x01) > 5) result = static_cast<uint8_t>((result & 0xF0) | ((result + 6) & 0x0F));
    const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
    if (carry) result = static_cast<uint8_t>(result + 0x60);
    r.setFlagTo(Flags::FlagC, carry);
    r.a = result;
}
