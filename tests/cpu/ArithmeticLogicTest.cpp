// The arithmetic and logic unit on values, with the NMOS decimal-mode behaviour the hardware vectors show.
#include <gtest/gtest.h>

#include "cpu/ArithmeticLogic.h"
#include "cpu/CpuRegisters.h"

namespace {

// Checks the processor's arithmetic on a bare register set, with no bus or clock. A table row
// gives the inputs, the operation and the expected accumulator and status; the parameterised test
// picks the core by the operation character and compares the whole status byte, so a flag changed
// by mistake fails too. Cores that also involve X, a returned memory byte or a configurable
// constant have hand-written tests, where registers carry over from one call to the next unless
// set again.
struct AluCase {
    const char* name;
    char op; // '+' ADC, '-' SBC, 'r' ARR
    uint8_t a, m, srIn;
    uint8_t aOut, srOut;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AluCase.
void PrintTo(const AluCase& c, std::ostream* os) { *os << c.name; }

class ArithmeticCores : public ::testing::TestWithParam<AluCase> {};

TEST_P(ArithmeticCores, MatchChip) {
    const AluCase& c = GetParam();
    CpuRegisters r;
    r.a = c.a;
    r.sr = c.srIn;
    if (c.op == '+') ArithmeticLogic::addWithCarry(r, c.m);
    if (c.op == '-') ArithmeticLogic::subtractWithBorrow(r, c.m);
    if (c.op == 'r') ArithmeticLogic::arrCore(r, c.m);
    EXPECT_EQ(r.a, c.aOut);
    EXPECT_EQ(r.sr, c.srOut);
}

constexpr uint8_t U = 0x20, C = 0x01, Z = 0x02, D = 0x08, V = 0x40, N = 0x80;

// Decimal flags come from different stages: $99 + $01 stores $00 with Z clear, as the binary sum
// is $9A, and N set from $A0, the sum before the high digit is corrected.
const AluCase aluCases[] = {
    {"BinaryAddOverflow", '+', 0x50, 0x50, U, 0xA0, U | N | V},
    {"DecimalAdd", '+', 0x09, 0x01, U | D, 0x10, U | D},
    {"DecimalAddCarryZFromBinary", '+', 0x99, 0x01, U | D, 0x00, U | D | C | N},
    {"DecimalAddCarry", '+', 0x99, 0x99, U | D, 0x98, U | D | C | V},
    // A non-BCD digit: the chip gives $70 where a plain "+6 per digit" gives $7A.
    {"DecimalAddNonBcdDigits", '+', 0x2D, 0x4D, U | D, 0x70, U | D},
    {"DecimalSubtract", '-', 0x10, 0x01, U | D | C, 0x09, U | D | C},
    {"DecimalSubtractBorrow", '-', 0x00, 0x01, U | D | C, 0x99, U | D | N},
    {"BinarySubtractOverflow", '-', 0x80, 0x01, U | C, 0x7F, U | C | V},
    {"ArrBinary", 'r', 0xFF, 0xFF, U | C, 0xFF, U | C | N},
    {"ArrDecimalFixUps", 'r', 0xFF, 0xFF, U | D, 0xD5, U | D | C},
};

INSTANTIATE_TEST_SUITE_P(Cores, ArithmeticCores, ::testing::ValuesIn(aluCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArithmeticCores, UndocumentedImmediates) {
    CpuRegisters r;
    ArithmeticLogic alu;
    r.sr = U;
    r.a = 0x00;
    r.x = 0xFF;
    alu.xaaCore(r, 0xFF);
    EXPECT_EQ(r.a, 0xEE);
    EXPECT_EQ(r.sr, U | N);

    r.a = 0xF3;
    ArithmeticLogic::lxaCore(r, 0x0F); // (A | $EE) & m
    EXPECT_EQ(r.a, 0x0F);
    EXPECT_EQ(r.x, 0x0F);

    r.sr = U;
    r.a = 0xFF;
    r.x = 0x0F;
    // (A & X) - m ignores the incoming carry: $0F - $10 gives $FF and clears C, yet the next call
    // still gets $00 from $0F - $0F.
    ArithmeticLogic::axsCore(r, 0x10);
    EXPECT_EQ(r.x, 0xFF);
    EXPECT_EQ(r.sr, U | N);
    r.x = 0x0F;
    ArithmeticLogic::axsCore(r, 0x0F);
    EXPECT_EQ(r.x, 0x00);
    EXPECT_EQ(r.sr, U | C | Z);

    r.sr = U;
    r.a = 0xFF;
    ArithmeticLogic::ancCore(r, 0x80);
    EXPECT_EQ(r.sr, U | C | N);
    r.a = 0xFF;
    ArithmeticLogic::alrCore(r, 0x01);
    EXPECT_EQ(r.a, 0x00);
    EXPECT_EQ(r.sr, U | C | Z);
}

TEST(ArithmeticCores, RraAndIscHonourDecimalMode) {
    CpuRegisters r;
    r.sr = U | D;
    r.a = 0x09;
    EXPECT_EQ(ArithmeticLogic::rraCore(r, 0x02), 0x01); // ROR $02 -> $01, C = 0; then decimal $09 + $01
    EXPECT_EQ(r.a, 0x10);
    r.sr = U | D | C;
    r.a = 0x10;
    EXPECT_EQ(ArithmeticLogic::iscCore(r, 0x00), 0x01); // INC -> $01; decimal $10 - $01
    EXPECT_EQ(r.a, 0x09);
}

// The constant is the chip's; RDY holding the operand fetch drops bits 0 and 4 of it.
TEST(ArithmeticCores, AneConstantAndItsBitsLostToRdy) {
    CpuRegisters r;
    ArithmeticLogic alu;
    alu.aneConstant = 0xEF;
    r.sr = U;
    r.a = 0x00;
    r.x = 0xFF;
    alu.xaaCore(r, 0xFF);
    EXPECT_EQ(r.a, 0xEF);
    // A must be zero again, since its bits are ORed into the constant and would hide the dropped
    // ones: $EF without $11 is $EE.
    r.a = 0x00;
    alu.xaaHeldCore(r, 0xFF);
    EXPECT_EQ(r.a, 0xEE);
    EXPECT_EQ(r.sr, U | N);
}

TEST(ArithmeticCores, HighByteStoreValue) {
    EXPECT_EQ(ArithmeticLogic::highByteStoreValue(0xFF, 0x12F0), 0x13);
    // The high byte plus one wraps in eight bits: $FF + 1 is $00, which masks the value to zero.
    EXPECT_EQ(ArithmeticLogic::highByteStoreValue(0xFF, 0xFF00), 0x00);
}

} // namespace
