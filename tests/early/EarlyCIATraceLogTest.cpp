// The early CIA pair's own trace lines and debug-log lines, by their texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"

namespace {

// Every line gets a closing newline, so a search for a text plus "\n" matches only at the end of a
// trace line; whatever stands before the text is ignored.
std::string joined(const TraceManager& trace) {
    std::string text;
    for (const std::string& line : trace.bufferedLines()) text += line + "\n";
    return text;
}

// Each action on a freshly reset chip with every CIA trace detail on; the line it must leave.
TEST(EarlyCiaTrace, RegisterWritesAndClockEventsAreTraced) {
    struct Case {
        int chip;
        std::function<void(CIA1&, CIA2&)> action;
        const char* line;
    };
    // CRA $19 is kept as $09 because bit 4 does not stay in the latch, and CRB $91 becomes $81 the
    // same way. IER $83 gives $03 because bit 7 means set; $01 without bit 7 clears bit 0 and
    // leaves $00.
    const Case cases[] = {
        {1, [](CIA1& c, CIA2&) { c.writeRegister(0xDC04, 0x34); }, "[CIA1:TIMER] TA latch low write=$34 latch=$0034"},
        {1, [](CIA1& c, CIA2&) { c.writeRegister(0xDC07, 0x12); }, "[CIA1:TIMER] TB latch high write=$12 latch=$1200"},
        {1, [](CIA1& c, CIA2&) { c.writeRegister(0xDC0E, 0x19); }, "[CIA1:TIMER] CRA write=$19 latched=$09 timerA=$0000"},
        {1, [](CIA1& c, CIA2&) { c.writeRegister(0xDC0D, 0x83); }, "[CIA1:IRQ] IER write value=$83 newIER=$03"},
        {1, [](CIA1& c, CIA2&) { c.writeRegister(0xDC0A, 0x05); }, "[CIA1:TOD] clock minutes write raw=$05 clock=0:05:00.0"},
        {1,
         [](CIA1& c, CIA2&) {
             // Bit 7 of $DC0F routes the TOD writes that follow to the alarm, so it must be set
             // before the hours. Only the hours are written ($12 in BCD is 12); the other alarm
             // fields still show 255.
             c.writeRegister(0xDC0F, 0x80);
             c.writeRegister(0xDC0B, 0x12);
         },
         "[CIA1:TOD] alarm hours write raw=$12 alarm=12:255:255.255"},
        {1, [](CIA1& c, CIA2&) { c.setCNT(false); }, "[CIA1:CNT] level=L falling=Y"},
        {2, [](CIA1&, CIA2& c) { c.writeRegister(0xDD0F, 0x91); },
         "[CIA2:TIMER] CRB write=$91 latched=$81 timerB=$0000 alarmMode=Y"},
        {2, [](CIA1&, CIA2& c) { c.writeRegister(0xDD0D, 0x01); }, "[CIA2:IRQ] IER write value=$01 newIER=$00"},
        {2, [](CIA1&, CIA2& c) { c.writeRegister(0xDD00, 0x17); }, "[CIA2:IEC] PRA write=$17"},
        {2, [](CIA1&, CIA2& c) { c.writeRegister(0xDD02, 0x3F); }, "[CIA2:IEC] DDRA write=$3F"},
        {2, [](CIA1&, CIA2& c) { c.readRegister(0xDD0B); }, "[CIA2:TOD] latch clock=0:00:00.0"},
        {2,
         [](CIA1&, CIA2& c) {
             c.writeRegister(0xDD08, 0x09);  // the clock runs into the alarm (0:00:00.0) at the next second
             c.writeRegister(0xDD09, 0x59);
             c.writeRegister(0xDD0A, 0x59);
             c.writeRegister(0xDD0B, 0x23);
             // The four BCD writes set 23:59:59.9, and one whole TOD period carries that over to
             // midnight.
             c.tick(c.tod.period);
         },
         "[CIA2:TOD] alarm hit clock=0:00:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Trace and chips are new for each row, so no latch or line from an earlier row can
        // satisfy a later one.
        TraceManager trace;
        trace.setEnabled(true);
        trace.setCategory(c.chip == 1 ? TraceCategory::Cia1 : TraceCategory::Cia2, true);
        trace.setCiaDetails(true);
        CIA1 cia1;
        CIA2 cia2;
        cia1.reset();
        cia2.reset();
        // Attached only after the resets, so the buffer holds nothing from them.
        cia1.traceManager = &trace;
        cia2.traceManager = &trace;
        c.action(cia1, cia2);
        EXPECT_NE(joined(trace).find(std::string(c.line) + "\n"), std::string::npos) << joined(trace);
    }
}

// Writing PRA with the same value twice drives and traces twice.
TEST(EarlyCiaTrace, EveryPraWriteIsTraced) {
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cia2, true);
    trace.setCiaDetails(true);
    CIA2 cia2;
    cia2.reset();
    cia2.traceManager = &trace;
    cia2.writeRegister(0xDD00, 0x07);
    cia2.writeRegister(0xDD00, 0x07);
    const std::string text = joined(trace);
    const size_t first = text.find("[CIA2:IEC] PRA write=$07");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("[CIA2:IEC] PRA write=$07", first + 1), std::string::npos);
}

// A file that cannot be opened yields an empty string rather than an error, so a missing log shows
// up as failed searches in the caller.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Debug-log lines only while the chip's log switch is on; a reset turns it off.
TEST(EarlyCiaLog, LinesWhileTheSwitchIsOn) {
    const auto dir = std::filesystem::temp_directory_path() / "brinvale-early-cia-log";
    std::filesystem::create_directories(dir);
    const auto path = dir / "debug.txt";
    // A log left by an earlier run could otherwise satisfy the searches below.
    std::filesystem::remove(path);
    {
        // The inner scope ends the logger's life before the file is read and its directory
        // removed.
        Logger logger(path.string(), 65536, 4096);
        CIA1 cia1;
        CIA2 cia2;
        cia1.reset();
        cia2.reset();
        cia1.logger = &logger;
        cia2.logger = &logger;
        cia1.writeRegister(0xDC0C, 0x11);  // switch off: nothing
        cia1.loggingEnabled = true;
        cia2.loggingEnabled = true;
        cia1.writeRegister(0xDC0C, 0x2A);
        // Bit 7 set adds mask bits, so $85 turns on $05. The next write has bit 7 clear, so $04
        // removes bit 2 and leaves $01.
        cia1.writeRegister(0xDC0D, 0x85);
        cia1.writeRegister(0xDC0D, 0x04);
        // $DC10 (56336) lies just past the chip's sixteen registers and $DD00 (56576) is a CIA2
        // address; CIA1 logs both as unhandled.
        cia1.readRegister(0xDC10);
        cia1.writeRegister(0xDD00, 0x00);
        cia2.writeRegister(0xDD00, 0x97);
        cia1.reset();
        EXPECT_FALSE(cia1.loggingEnabled);
        cia1.writeRegister(0xDC0C, 0x33);
        logger.flush();
    }
    const std::string log = readFile(path);
    for (const char* line : {"Serial Data Register Write: value = 42\n", "[CIA1] IER |= $05  => IER now=$05\n",
                             "[CIA1] IER &= ~$04  => IER now=$01\n",
                             "Unhandled address requested in CIA1 read register. Address requested = 56336\n",
                             "Unhandled address requested in CIA1 write register. Address requested = 56576\n",
                             "Updated Port A in CIA2 to: 151 giving effective value: 151\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // 17 and 51 are $11 and $33, written before the switch went on and after the reset. Both
    // checks would pass on an empty log, so they lean on the searches above.
    EXPECT_EQ(log.find("value = 17"), std::string::npos);
    EXPECT_EQ(log.find("value = 51"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
