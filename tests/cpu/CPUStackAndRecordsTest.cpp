// Stack instructions, JSR/RTS/RTI/JMP, branches and the last-instruction records the monitor shows.
#include <gtest/gtest.h>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"

namespace {

// Each test writes opcode bytes into a fresh rig, steps whole instructions, and compares
// registers, memory and the record the instruction left behind; many also check the cycle count
// that step returns. Records are read after the step that fills them. Some tests attach a trace
// manager and check the buffered lines as well.
TEST(CPUStack, PushAndPullWrapInsidePageOne) {
    CpuRig rig;
    rig.bus.load(0x0200, {0x48, 0x68}); // PHA; PLA
    CPU& cpu = rig.cpu;
    cpu.sp = 0x00;
    cpu.a = 0x5A;
    // The push stores at $0100 plus SP and then decrements, so SP $00 writes $0100 and wraps to
    // $FF.
    rig.step();
    EXPECT_EQ(rig.bus.ram[0x0100], 0x5A);
    EXPECT_EQ(cpu.sp, 0xFF);
    EXPECT_EQ(cpu.records.lastPha.spBefore, 0x00);
    EXPECT_EQ(cpu.records.lastPha.spAfter, 0xFF);
    // Clearing A makes the next check prove that the value came back from the stack.
    cpu.a = 0;
    rig.step();
    EXPECT_EQ(cpu.a, 0x5A);
    EXPECT_EQ(cpu.sp, 0x00);
    EXPECT_EQ(cpu.records.lastPla.pulledA, 0x5A);
    EXPECT_EQ(cpu.records.lastPla.opcodePC, 0x0201);
}

TEST(CPUStack, PlaSetsOnlyNAndZ) {
    struct Case { uint8_t value; bool z, n; };
    for (const Case& c : {Case{0x00, true, false}, Case{0x80, false, true}, Case{0x7F, false, false}}) {
        CpuRig rig;
        rig.bus.ram[0x0200] = 0x68;
        rig.cpu.sp = 0xF0;
        // A pull increments SP before reading, so SP $F0 reads $01F1.
        rig.bus.ram[0x01F1] = c.value;
        // C and V start set so that a pull disturbing either flag would fail: $80 must give $20,
        // C, V and N together, $E1.
        rig.cpu.sr = 0x20 | CPU::FlagC | CPU::FlagV;
        EXPECT_EQ(rig.step(), 4);
        EXPECT_EQ(rig.cpu.records.lastPla.zFlag, c.z);
        EXPECT_EQ(rig.cpu.records.lastPla.nFlag, c.n);
        EXPECT_EQ(rig.cpu.sr, 0x20 | CPU::FlagC | CPU::FlagV | (c.z ? CPU::FlagZ : 0) | (c.n ? CPU::FlagN : 0));
    }
}

TEST(CPUStack, PhpPushesBAndBit5PlpClearsB) {
    CpuRig rig;
    rig.bus.load(0x0200, {0x08, 0x28}); // PHP; PLP
    CPU& cpu = rig.cpu;
    cpu.sr = 0x20;
    rig.step();
    // The pushed copy is $20 with B ($10) added, $30, while the live status stays $20.
    EXPECT_EQ(rig.bus.ram[0x01FD], 0x30);
    EXPECT_EQ(cpu.sr, 0x20);
    EXPECT_EQ(cpu.records.lastPhp.internalSR, 0x20);
    EXPECT_EQ(cpu.records.lastPhp.pushedSR, 0x30);
    // Replacing the stacked byte with all ones shows which bit is dropped: $FF without $10 is $EF.
    rig.bus.ram[0x01FD] = 0xFF;
    rig.step();
    EXPECT_EQ(cpu.sr, 0xEF);
    EXPECT_EQ(cpu.records.lastPlp.pulledSR, 0xFF);
    EXPECT_EQ(cpu.records.lastPlp.finalSR, 0xEF);
}

TEST(CPUStack, PlpSetsIrqDelayOnlyWhenItClearsI) {
    struct Case { uint8_t srBefore, pulled; bool suppress; };
    for (const Case& c : {Case{0x24, 0x20, true}, Case{0x24, 0x24, false}, Case{0x20, 0x20, false}}) {
        CpuRig rig;
        TraceManager trace;
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Cpu, true);
        trace.setDetail(TraceDetail::CpuIrq, true);
        rig.cpu.traceManager = &trace;
        rig.bus.ram[0x0200] = 0x28;
        rig.cpu.sr = c.srBefore;
        rig.cpu.sp = 0xF0;
        rig.bus.ram[0x01F1] = c.pulled;
        rig.step();
        EXPECT_EQ(rig.cpu.irqSuppress, c.suppress);
        EXPECT_EQ(rig.cpu.records.lastPlp.irqSuppress, c.suppress);
        const auto lines = trace.bufferedLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string tail = " IRQ suppress set";
        // The length test comes first because the unsigned subtraction would wrap on a line
        // shorter than the tail.
        const bool endsWithSuppress =
            lines[0].size() >= tail.size() && lines[0].compare(lines[0].size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(endsWithSuppress, c.suppress) << lines[0];
    }
}

TEST(CPUStack, JsrAndRtsRoundTrip) {
    CpuRig rig(0xC000);
    rig.bus.load(0xC000, {0x20, 0x34, 0x12}); // JSR $1234
    rig.bus.ram[0x1234] = 0x60;               // RTS
    CPU& cpu = rig.cpu;
    EXPECT_EQ(rig.step(), 6);
    EXPECT_EQ(cpu.pc, 0x1234);
    // JSR pushes the address of its own last byte, $C000 + 2 = $C002, high byte first. RTS adds
    // one to reach $C003.
    EXPECT_EQ(rig.bus.ram[0x01FD], 0xC0);
    EXPECT_EQ(rig.bus.ram[0x01FC], 0x02);
    EXPECT_TRUE(cpu.records.lastJsr.valid);
    EXPECT_EQ(cpu.records.lastJsr.opcodePC, 0xC000);
    EXPECT_EQ(cpu.records.lastJsr.target, 0x1234);
    EXPECT_EQ(cpu.records.lastJsr.pushedReturn, 0xC002);
    EXPECT_EQ(cpu.records.lastJsr.spBefore, 0xFD);
    EXPECT_EQ(cpu.records.lastJsr.spAfter, 0xFB);
    EXPECT_EQ(rig.step(), 6);
    EXPECT_EQ(cpu.pc, 0xC003);
    EXPECT_EQ(cpu.records.lastRts.pulledReturn, 0xC002);
    EXPECT_EQ(cpu.records.lastRts.finalPC, 0xC003);
}

TEST(CPUStack, RtsFromFFFFContinuesAtZeroAndRtiReturnsToPulledAddress) {
    CpuRig rig;
    rig.bus.ram[0x0200] = 0x60;
    rig.cpu.sp = 0xF0;
    // The pulled $FFFF plus one wraps in 16 bits to $0000.
    rig.bus.setWord(0x01F1, 0xFFFF);
    rig.step();
    EXPECT_EQ(rig.cpu.pc, 0x0000);

    CpuRig rti;
    rti.bus.ram[0x0200] = 0x40;
    rti.cpu.sp = 0xF0;
    rti.cpu.sr = 0x24;
    rti.bus.load(0x01F1, {0x13, 0x34, 0x12}); // status with B set, then $1234
    EXPECT_EQ(rti.step(), 6);
    EXPECT_EQ(rti.cpu.pc, 0x1234);
    EXPECT_EQ(rti.cpu.sr, 0x23);
    EXPECT_FALSE(rti.cpu.irqSuppress) << "RTI's I acts at once: no delay as after CLI or PLP";
    EXPECT_EQ(rti.cpu.records.lastRti.returnPC, 0x1234);
    EXPECT_TRUE(rti.cpu.records.lastRti.oldI);
    EXPECT_FALSE(rti.cpu.records.lastRti.newI);
}

TEST(CPUStack, JmpIndirectPageBug) {
    CpuRig rig;
    rig.bus.load(0x0200, {0x6C, 0xFF, 0x10});
    rig.bus.ram[0x10FF] = 0x34;
    rig.bus.ram[0x1000] = 0x12;
    // A decoy: if the high byte were fetched across the page, the jump would go to $9934 instead
    // of $1234.
    rig.bus.ram[0x1100] = 0x99;
    EXPECT_EQ(rig.step(), 5);
    EXPECT_EQ(rig.cpu.pc, 0x1234);
    const auto& j = rig.cpu.records.lastJmp;
    EXPECT_TRUE(j.indirect);
    EXPECT_TRUE(j.pageBug);
    EXPECT_EQ(j.pointerAddress, 0x10FF);
    EXPECT_EQ(j.lowReadAddress, 0x10FF);
    EXPECT_EQ(j.highReadAddress, 0x1000);
    EXPECT_EQ(j.finalPC, 0x1234);

    CpuRig plain;
    // The pointer's low byte is $00, so its high byte comes from the next address, $1101, with no
    // wrap.
    plain.bus.load(0x0200, {0x6C, 0x00, 0x11});
    plain.bus.setWord(0x1100, 0xBEEF);
    plain.step();
    EXPECT_EQ(plain.cpu.pc, 0xBEEF);
    EXPECT_FALSE(plain.cpu.records.lastJmp.pageBug);
    EXPECT_EQ(plain.cpu.records.lastJmp.highReadAddress, 0x1101);

    CpuRig absolute;
    absolute.bus.load(0x0200, {0x4C, 0x00, 0xC0});
    EXPECT_EQ(absolute.step(), 3);
    // In absolute mode the target is read from the operand bytes themselves at $0201 and $0202, so
    // the pointer field stays zero.
    EXPECT_EQ(absolute.cpu.records.lastJmp.operandAddress, 0x0201);
    EXPECT_EQ(absolute.cpu.records.lastJmp.highReadAddress, 0x0202);
    EXPECT_EQ(absolute.cpu.records.lastJmp.pointerAddress, 0);
}

TEST(CPUBranch, RecordsTakenBranchesAndPageCrossings) {
    // BNE at $C010 back onto itself: taken, same page.
    CpuRig same(0xC010);
    // The offset counts from the next instruction: $C012 - 2 = $C010.
    same.bus.load(0xC010, {0xD0, 0xFE});
    EXPECT_EQ(same.step(), 3);
    EXPECT_EQ(same.cpu.pc, 0xC010);
    const auto& b = same.cpu.records.lastBranch();
    EXPECT_TRUE(b.taken);
    EXPECT_EQ(b.extraCycles, 1);
    EXPECT_EQ(b.oldPC, 0xC012);
    EXPECT_EQ(b.takenDummyAddress, 0xC012);
    EXPECT_STREQ(b.mnemonic, "BNE");
    EXPECT_EQ(b.offset, -2);

    // BEQ at $10FE: the operand's successor is on the next page.
    CpuRig cross(0x10FE);
    // Offset $F0 is -16, so $1100 - 16 = $10F0. The dummy read uses the new low byte with the old
    // high byte, $11F0, and the two extra cycles are one for taking the branch and one for the
    // crossing.
    cross.bus.load(0x10FE, {0xF0, 0xF0});
    cross.cpu.sr |= CPU::FlagZ;
    cross.bus.recording = true;
    EXPECT_EQ(cross.step(), 4);
    EXPECT_EQ(cross.cpu.pc, 0x10F0);
    EXPECT_TRUE(cross.cpu.records.lastBranch().pageCrossed);
    EXPECT_EQ(cross.cpu.records.lastBranch().pageDummyAddress, 0x11F0);
    EXPECT_EQ(cross.cpu.records.lastBranch().extraCycles, 2);
    EXPECT_EQ(cross.bus.log.back().address, 0x11F0);

    // Not taken: two cycles, newPC the next instruction.
    CpuRig not_taken(0x0200);
    not_taken.bus.load(0x0200, {0x30, 0x10}); // BMI, N clear
    EXPECT_EQ(not_taken.step(), 2);
    EXPECT_FALSE(not_taken.cpu.records.lastBranch().taken);
    EXPECT_EQ(not_taken.cpu.records.lastBranch().newPC, 0x0202);
}

TEST(CPUIndirect, RecordsOfIndirectModes) {
    CpuRig rig;
    rig.bus.load(0x0200, {0xB1, 0xFF, 0x91, 0x20, 0x13, 0x20}); // LDA ($FF),Y; STA ($20),Y; SLO ($20),Y
    // The pointer starts at $FF, so its high byte wraps to $00 within page zero. Base $12F0 plus Y
    // $10 is $1300, and the dummy read at $1200 lacks the carry into the high byte.
    rig.bus.ram[0x00FF] = 0xF0;
    rig.bus.ram[0x0000] = 0x12;
    rig.bus.setWord(0x0020, 0x30F0);
    rig.bus.ram[0x1300] = 0x66;
    CPU& cpu = rig.cpu;
    cpu.y = 0x10;
    EXPECT_EQ(rig.step(), 6); // crossing costs a cycle
    // This is a copy, so it keeps the first load's values while later steps run.
    auto record = cpu.records.lastIndirect;
    EXPECT_EQ(record.mode, static_cast<uint8_t>(IndirectMode::IndirectIndexedRead));
    EXPECT_EQ(record.pointerLowAddress, 0xFF);
    EXPECT_EQ(record.pointerHighAddress, 0x00);
    EXPECT_EQ(record.baseAddress, 0x12F0);
    EXPECT_EQ(record.effectiveAddress, 0x1300);
    EXPECT_TRUE(record.pageCrossed);
    EXPECT_EQ(record.dummyAddress, 0x1200);
    EXPECT_EQ(record.valueRead, 0x66);
    EXPECT_EQ(cpu.a, 0x66);

    EXPECT_EQ(rig.step(), 6); // STA ($20),Y leaves the record alone
    // The store's own base is $30F0, so still finding $12F0 shows that it wrote no record.
    EXPECT_EQ(cpu.records.lastIndirect.baseAddress, 0x12F0);

    EXPECT_EQ(rig.step(), 8); // SLO ($20),Y records mode 2 without a crossing flag
    EXPECT_EQ(cpu.records.lastIndirect.mode, static_cast<uint8_t>(IndirectMode::IndirectIndexed));
    // $30F0 + $10 = $3100 does change page, yet this mode leaves the flag false.
    EXPECT_EQ(cpu.records.lastIndirect.effectiveAddress, 0x3100);
    EXPECT_FALSE(cpu.records.lastIndirect.pageCrossed);

    CpuRig x;
    // Operand $FE plus X 1 is $FF, so the pointer's high byte again comes from $00.
    x.bus.load(0x0200, {0xA1, 0xFE});
    x.cpu.x = 1;
    x.step();
    EXPECT_EQ(x.cpu.records.lastIndirect.mode, static_cast<uint8_t>(IndirectMode::IndexedIndirect));
    EXPECT_EQ(x.cpu.records.lastIndirect.indexedZP, 0xFF);
    EXPECT_EQ(x.cpu.records.lastIndirect.pointerHighAddress, 0x00);
}

TEST(CPUStack, StackTraceLinesInOrder) {
    CpuRig rig(0xC000);
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cpu, true);
    trace.setDetail(TraceDetail::CpuStack, true);
    rig.cpu.traceManager = &trace;
    rig.bus.ram[0xC000] = 0x48;
    rig.cpu.a = 0x41;
    rig.cpu.sp = 0xFF;
    rig.step();
    const auto lines = trace.bufferedLines();
    ASSERT_EQ(lines.size(), 2u);
    // The bus-level line comes first and shows SP before the decrement; the instruction's summary
    // follows with both values.
    EXPECT_NE(lines[0].find("[CPU:STACK] PUSH addr=$01FF value=$41 SP=$FF"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[CPU:STACK] PHA at PC=$C000 pushed A=$41 SP $FF->$FE"), std::string::npos) << lines[1];
}

TEST(CPUStack, NoTraceTextWithoutTraceSwitches) {
    // With a trace manager attached but tracing off, nothing is recorded.
    CpuRig rig(0xC000);
    TraceManager trace;
    rig.cpu.traceManager = &trace;
    // PHA and JSR both push, so either could produce stack lines if tracing were on.
    rig.bus.load(0xC000, {0x48, 0x20, 0x00, 0xC1});
    rig.step();
    rig.step();
    EXPECT_EQ(trace.bufferedLineCount(), 0u);
}

} // namespace
