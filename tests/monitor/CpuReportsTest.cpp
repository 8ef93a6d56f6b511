/*
 * Checks the text of the processor reports by calling the printers directly on a small test rig,
 * without a monitor. Some tests load machine code into the rig's RAM and step it, so the records
 * are filled by the processor itself; others write the records by hand to reach combinations that
 * are awkward to produce by running code. A printer only reads the processor it is given, and its
 * text is then compared whole or by single lines. Most cases start from a fresh rig so that no
 * record carries over.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cpu/TestBus.h"
#include "monitor/CpuReports.h"
#include "support/TextLines.h"

namespace {

using Printer = std::string (*)(const CPU*);

// One report that shares the common layout for an empty record: the title, a rule of dashes and a
// single sentence.
struct EventReport {
    Printer print;
    const char* title;
    const char* nothing;
};

// printLastInterrupt is left out because its empty report has an extra Type line; it is checked on
// its own below.
const EventReport kEventReports[] = {
    {printLastAddressing, "Last Addressing Mode", "No indirect addressing mode has been recorded yet."},
    {printLastBranch, "Last Branch", "No branch has been recorded yet."},
    {printLastJMP, "Last JMP", "No JMP has been recorded yet."},
    {printLastJSR, "Last JSR Stack Push", "No JSR has been recorded yet."},
    {printLastRTS, "Last RTS Stack Pull", "No RTS has been recorded yet."},
    {printLastRTI, "Last RTI Return", "No RTI has been recorded yet."},
    {printLastPHA, "Last PHA Stack Push", "No PHA has been recorded yet."},
    {printLastPHP, "Last PHP Status Push", "No PHP has been recorded yet."},
    {printLastPLA, "Last PLA Stack Pull", "No PLA has been recorded yet."},
    {printLastPLP, "Last PLP Status Restore", "No PLP has been recorded yet."},
};

TEST(CpuReports, FreshProcessorHasNothingRecorded) {
    CpuRig rig;
    for (const auto& r : kEventReports) {
        const std::string title = r.title;
        // The rule is as long as the title, so "Last JMP" is followed by eight dashes.
        EXPECT_EQ(r.print(&rig.cpu), title + "\n" + std::string(title.size(), '-') + "\n" + r.nothing + "\n");
    }
    EXPECT_EQ(printLastInterrupt(&rig.cpu),
              "Last Interrupt Entry\n--------------------\nType:          None\n"
              "No interrupt entry has been recorded yet.\n");
}

TEST(CpuReports, EveryReportAnswersAMissingProcessor) {
    // These four do not fit the table above but must answer a null processor in the same way.
    // printCpuStack also takes a count, so it does not match Printer and is called separately.
    std::vector<Printer> all = {printLastInterrupt, printCpuIrqState, printCpuCycles, printLastInstruction};
    for (const auto& r : kEventReports) all.push_back(r.print);
    for (Printer p : all) EXPECT_EQ(p(nullptr), "CPU not attached.\n");
    EXPECT_EQ(printCpuStack(nullptr, 4), "CPU not attached.\n");
}

TEST(CpuReports, IrqStateSpellsTheStatusBits) {
    struct Case {
        uint8_t sr;
        const char* line;
        const char* iFlag;
    };
    const Case cases[] = {{0xA3, "SR:              $A3  N.-...ZC", "clear"},
                          {0x24, "SR:              $24  ..-..I..", "set"},
                          {0xFF, "SR:              $FF  NV-BDIZC", "set"},
                          {0x00, "SR:              $00  ..-.....", "clear"}};
    for (const auto& c : cases) {
        CpuRig rig;
        rig.cpu.sr = c.sr;
        const std::string text = printCpuIrqState(&rig.cpu);
        EXPECT_TRUE(hasLine(text, c.line)) << text;
        EXPECT_TRUE(hasLine(text, std::string("I flag:          ") + c.iFlag));
    }
    CpuRig rig;
    // BA and AEC are read as levels, so false is the low state in which the processor waits and
    // the VIC has the bus.
    rig.cpu.baHigh = false;
    rig.cpu.aecHigh = false;
    rig.irq.raise(0x01);
    const std::string text = printCpuIrqState(&rig.cpu);
    EXPECT_TRUE(hasLine(text, "IRQ line:        active"));
    EXPECT_TRUE(hasLine(text, "RDY/BA line:     low / CPU wait"));
    EXPECT_TRUE(hasLine(text, "AEC line:        low / VIC owns bus"));
    // The last-instruction part follows after a blank line, which is why two line ends are
    // searched for.
    EXPECT_NE(text.find("\n\nLast instruction:\nPC:              $"), std::string::npos);
}

TEST(CpuReports, JsrReportAfterAStep) {
    CpuRig rig(0xC000);
    rig.bus.load(0xC000, {0x20, 0x00, 0xC1});  // JSR $C100
    rig.cpu.sp = 0xFD;
    // A single step runs the whole JSR, so the record is complete when it is printed.
    rig.step();
    const std::string text = printLastJSR(&rig.cpu);
    EXPECT_TRUE(hasLine(text, "JSR opcode PC:  $C000"));
    EXPECT_TRUE(hasLine(text, "Target PC:      $C100"));
    // The pushed address is that of the instruction's third byte, $C000 + 2, and not of the next
    // instruction; RTS adds the missing one.
    EXPECT_TRUE(hasLine(text, "Pushed return:  $C002"));
    EXPECT_TRUE(hasLine(text, "Pushed high/low:$C0 / $02"));
    EXPECT_TRUE(hasLine(text, "SP before:      $FD"));
    EXPECT_TRUE(hasLine(text, "SP after:       $FB"));
}

TEST(CpuReports, JmpReportShowsTheModesRows) {
    CpuRig rig(0x0200);
    rig.bus.load(0x0200, {0x6C, 0xFF, 0x10});  // JMP ($10FF): the high byte comes from $1000
    rig.bus.ram[0x10FF] = 0x34;
    rig.bus.ram[0x1000] = 0x12;
    // The second jump lies at $1234, where the first one lands, so the next step runs it without
    // setting PC by hand.
    rig.bus.load(0x1234, {0x4C, 0x00, 0x03});  // JMP $0300
    rig.step();
    const std::string indirect = printLastJMP(&rig.cpu);
    EXPECT_TRUE(hasLine(indirect, "Mode:           indirect"));
    EXPECT_TRUE(hasLine(indirect, "Low read addr:  $10FF"));
    EXPECT_TRUE(hasLine(indirect, "High read addr: $1000"));
    EXPECT_TRUE(hasLine(indirect, "Low/high bytes: $34 / $12"));
    EXPECT_TRUE(hasLine(indirect, "Page bug:       yes"));
    EXPECT_TRUE(hasLine(indirect, "Final PC:       $1234"));
    // Target low/high belongs to the absolute mode, whose address comes from the operand itself.
    // The indirect report shows the pointer reads in its place.
    EXPECT_FALSE(hasLineStarting(indirect, "Target low/high:"));

    rig.step();
    const std::string absolute = printLastJMP(&rig.cpu);
    EXPECT_TRUE(hasLine(absolute, "Mode:           absolute"));
    EXPECT_TRUE(hasLine(absolute, "Target low/high:$00 / $03"));
    EXPECT_TRUE(hasLine(absolute, "Final PC:       $0300"));
    // The second jump has replaced the record of the first, so none of the rows for the pointer
    // may be left over from it.
    for (const char* label : {"Pointer addr:", "Low read addr:", "High read addr:", "Low/high bytes:", "Page bug:"}) {
        EXPECT_FALSE(hasLineStarting(absolute, label)) << label;
    }
}

TEST(CpuReports, AddressingValueLineAndDummyRead) {
    struct Case {
        uint8_t mode;
        uint8_t value;
        bool dummy;
        const char* modeLine;
        bool valueLine;
    };
    // The value row depends on the mode as well as the value. Mode 1 leaves it out for $00 and
    // prints it for $7E, mode 2 leaves it out here, and mode 3 prints it even for $00. Mode 9 has
    // no name in the report and reads None.
    const Case cases[] = {{1, 0x00, false, "Mode:           ($nn,X)", false},
                          {1, 0x7E, false, "Mode:           ($nn,X)", true},
                          {2, 0x00, true, "Mode:           ($nn),Y", false},
                          {3, 0x00, true, "Mode:           ($nn),Y read", true},
                          {9, 0x00, false, "Mode:           None", false}};
    for (const auto& c : cases) {
        CpuRig rig;
        auto& r = rig.cpu.records.lastIndirect;
        // The records are written by hand and no instruction runs. Without valid the printer would
        // give only the sentence for an empty record.
        r.valid = true;
        r.mode = c.mode;
        r.valueRead = c.value;
        r.dummyRead = c.dummy;
        // The address is filled in for each case, so where the row says none it is the dummyRead
        // flag that decides and not an empty address.
        r.dummyAddress = 0x12FF;
        r.pointerLowAddress = 0x80;
        r.pointerLow = 0x34;
        const std::string text = printLastAddressing(&rig.cpu);
        EXPECT_TRUE(hasLine(text, c.modeLine)) << text;
        EXPECT_EQ(hasLineStarting(text, "Value read:     $"), c.valueLine) << text;
        if (c.valueLine) {
            // $7E is the only non-zero value in the table, so two expected texts are enough.
            EXPECT_TRUE(hasLine(text, "Value read:     $" + std::string(c.value ? "7E" : "00")));
        }
        EXPECT_TRUE(hasLine(text, c.dummy ? "Dummy read:     $12FF" : "Dummy read:     none"));
        EXPECT_TRUE(hasLine(text, "Pointer low:    $80 -> $34"));
    }
}

TEST(CpuReports, BranchAcrossAPage) {
    CpuRig rig(0x02F0);
    rig.bus.load(0x02F0, {0xD0, 0x20});  // BNE +$20 with Z clear: taken to $0312
    rig.cpu.sr = 0x20;
    rig.step();
    const std::string text = printLastBranch(&rig.cpu);
    EXPECT_TRUE(hasLine(text, "Opcode PC:      $02F0"));
    EXPECT_TRUE(hasLine(text, "Condition:      true"));
    EXPECT_TRUE(hasLine(text, "Taken:          yes"));
    EXPECT_TRUE(hasLine(text, "Offset:         32"));
    // The offset counts from the next instruction: $02F0 + 2 + $20 = $0312. That moves from page
    // $02 to page $03, so the branch costs one extra cycle for being taken and one for the page,
    // as checked below.
    EXPECT_TRUE(hasLine(text, "New PC:         $0312"));
    EXPECT_TRUE(hasLine(text, "Page crossed:   yes"));
    EXPECT_TRUE(hasLineStarting(text, "Taken dummy:    $"));
    EXPECT_TRUE(hasLineStarting(text, "Page dummy:     $"));
    EXPECT_TRUE(hasLine(text, "Extra cycles:   2"));

    // The record of the step is edited in place. Its dummy addresses are not touched, so the two
    // flags alone must turn those rows to none. A null mnemonic must print as empty text.
    rig.cpu.records.lastBranch().taken = false;
    rig.cpu.records.lastBranch().pageCrossed = false;
    rig.cpu.records.lastBranch().offset = -3;
    rig.cpu.records.lastBranch().mnemonic = nullptr;
    const std::string notTaken = printLastBranch(&rig.cpu);
    EXPECT_TRUE(hasLine(notTaken, "Taken dummy:    none"));
    EXPECT_TRUE(hasLine(notTaken, "Page dummy:     none"));
    EXPECT_TRUE(hasLine(notTaken, "Offset:         -3"));
    EXPECT_TRUE(hasLine(notTaken, "Mnemonic:       "));
}

TEST(CpuReports, RtiComparedWithTheLastInterruptEntry) {
    struct Case {
        bool rtiValid;
        uint32_t rtiCycles;
        uint8_t interruptKind;
        const char* last;
    };
    // The interrupt entry is set at cycle 100 below, so an RTI at 100 is the same cycle, at 50
    // stale and at 150 fresh. Kind 0 means no interrupt is recorded: then the comparison is left
    // out, and the report ends with its total cycles or the sentence for an empty record.
    const Case cases[] = {
        {true, 100, 1, "Compared to intr: same cycle as last interrupt entry"},
        {true, 50, 2, "Compared to intr: STALE - RTI occurred before last interrupt entry"},
        {true, 150, 3, "Compared to intr: fresh - RTI occurred after last interrupt entry"},
        {false, 0, 1, "Compared to intr: no RTI recorded after last interrupt entry"},
        {true, 100, 0, "Total cycles:   100"},
        {false, 0, 0, "No RTI has been recorded yet."},
    };
    for (const auto& c : cases) {
        CpuRig rig;
        rig.cpu.records.lastRti.valid = c.rtiValid;
        rig.cpu.records.lastRti.totalCycles = c.rtiCycles;
        // newI is not set and stays false in the fresh record, so the row checked below reads 1 ->
        // 0.
        rig.cpu.records.lastRti.oldI = true;
        rig.cpu.records.lastInterrupt.kind = c.interruptKind;
        rig.cpu.records.lastInterrupt.totalCycles = 100;
        const auto l = textLines(printLastRTI(&rig.cpu));
        // The comparison is the last line of the report, so checking the end also shows when it is
        // absent.
        EXPECT_EQ(l.back(), c.last);
        if (c.rtiValid) {
            EXPECT_TRUE(hasLine(printLastRTI(&rig.cpu), "I old/new:      1 -> 0"));
        }
    }
}

TEST(CpuReports, StackRowsWrapInPageOne) {
    CpuRig rig;
    // SP points at the next free byte, so the first value to pop is one above it, at $01FE. Row 2
    // would be $FD + 3 = $100, which wraps within the page to $0100.
    rig.cpu.sp = 0xFD;
    rig.bus.ram[0x01FE] = 0xAB;
    rig.bus.ram[0x0100] = 0x5C;
    EXPECT_EQ(printCpuStack(&rig.cpu, 4),
              "CPU Stack\n---------\n"
              "SP:              $FD\n"
              "Next pop addr:   $01FE\n"
              "Count:           4\n\n"
              "Pop#  Addr   Value\n"
              "   0  $01FE  $AB\n"
              "   1  $01FF  $00\n"
              "   2  $0100  $5C\n"
              "   3  $0101  $00\n");
    struct Case {
        int requested;
        size_t rows;
    };
    // Requests below 1 become 16 and those above 256 become 256, so that no stack byte is listed
    // twice. The exact limits 1 and 256 are kept as they are.
    for (const Case c : {Case{0, 16}, Case{-3, 16}, Case{300, 256}, Case{256, 256}, Case{1, 1}}) {
        const auto l = textLines(printCpuStack(&rig.cpu, c.requested));
        EXPECT_EQ(l.size(), 7 + c.rows) << c.requested;
        // The Count line shows the number of rows printed and not the number asked for: a request
        // for 300 reads 256.
        EXPECT_EQ(l[4], "Count:           " + std::to_string(c.rows));
    }
}

TEST(CpuReports, CycleStateAndLastInstruction) {
    CpuRig rig;
    rig.cpu.videoMode = VideoMode::PAL;
    rig.cpu.cyclesPerFrame = 19656;
    // Three whole frames and 100 cycles: the position in the frame is the remainder, 100 of 19656.
    rig.cpu.totalCycles = 19656 * 3 + 100;
    // The cast makes an access type the report has no name for, which must read Unknown.
    rig.cpu.busAccess.type = static_cast<BusAccessType>(9);
    const std::string text = printCpuCycles(&rig.cpu);
    EXPECT_TRUE(hasLine(text, "  Mode:             PAL"));
    EXPECT_TRUE(hasLine(text, "  Frame cycles:     100 / 19656"));
    EXPECT_TRUE(hasLine(text, "  Raster/Dot:       0 / 0"));
    EXPECT_TRUE(hasLine(text, "  Type:             Unknown"));
    EXPECT_TRUE(hasLine(text, "Between instr:      yes"));
    EXPECT_NE(text.find("\n\nVideo timing:\n"), std::string::npos);
    EXPECT_NE(text.find("\n\nBus cycle:\n"), std::string::npos);

    // The fields are set directly, without a step, so the opcode and its address are known while
    // the cycle and raster values stay at the rig's zeros.
    rig.cpu.instructionPC = 0xE5CF;
    rig.cpu.opcode = 0xF0;
    EXPECT_EQ(printLastInstruction(&rig.cpu),
              "Last CPU Instruction\n--------------------\n"
              "PC:          $E5CF\nOpcode:      $F0\nCycles left: 0\nRaster/Dot:  0 / 0\n");
}

TEST(CpuReports, StackAndEventRecordsAfterRealInstructions) {
    CpuRig rig(0x0200);
    // PHA; PHP; PLA; PLP
    rig.bus.load(0x0200, {0x48, 0x08, 0x68, 0x28});
    rig.cpu.a = 0x42;
    rig.cpu.sr = 0x24;
    // Four steps run the four instructions. Each kind keeps its own record, so the PHA can still
    // be printed after the PLP.
    for (int i = 0; i < 4; ++i) rig.step();
    EXPECT_TRUE(hasLine(printLastPHA(&rig.cpu), "Pushed A:       $42"));
    // PHP pushes the status with the break bit set, so $24 goes out as $34.
    EXPECT_TRUE(hasLine(printLastPHP(&rig.cpu), "Pushed SR:      $34"));
    const std::string pla = printLastPLA(&rig.cpu);
    // The stack returns the last byte first, so PLA gets the $34 that PHP pushed and not the $42
    // from PHA. It is not zero, hence the clear Z flag.
    EXPECT_TRUE(hasLine(pla, "Pulled A:       $34"));
    EXPECT_TRUE(hasLine(pla, "Z flag:         clear"));
    const std::string plp = printLastPLP(&rig.cpu);
    EXPECT_TRUE(hasLine(plp, "PLP opcode PC:  $0203"));
    // The byte left for PLP is the accumulator pushed by the first instruction, so $42 is taken as
    // a status value.
    EXPECT_TRUE(hasLine(plp, "Pulled SR:      $42"));
    EXPECT_TRUE(hasLineStarting(plp, "IRQ suppress:   "));
}

}  // namespace
