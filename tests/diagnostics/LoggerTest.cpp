/*
 * Drives Logger against real files in a ScratchDir and checks the text that arrives: line format,
 * level filter, time stamp, appending, the handover of gathered lines and a path that cannot be
 * opened. Lines below the threshold stay in memory, so a test calls flush() or lets the logger go
 * out of scope before it reads the file back, except where the gathering itself is under test. The
 * stamp tests wait for a clock tick first, so that no second boundary falls between the steps they
 * compare.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "diagnostics/Logger.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Group 1 captures the level tag and group 2 the message, which may be empty.
const std::regex stampedLine(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\[([A-Z]+)\] (.*)$)");

// The stamp is 21 characters: two brackets, ten for the date, a space and eight for the time.
// Given a whole file's text, this yields the stamp of its first line.
std::string stampOf(const std::string& line) {
    return line.substr(0, 21);
}

// Polls every 5 ms until time() changes, so it returns near the start of a second and leaves the
// caller almost all of it for steps that must share a stamp.
void waitForNextSecond() {
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(Logger, WritesStampedTaggedLinesAtInfoAndAbove) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    {
        Logger logger(path);
        ASSERT_TRUE(logger.isOpen());
        EXPECT_EQ(logger.minimumLevel(), LogLevel::INFO);
        logger.log(LogLevel::DEBUG, "hidden");
        logger.log(LogLevel::INFO, "pc=e5cf op=a9");
        logger.log(LogLevel::WARNING, "careful");
        logger.log(LogLevel::ERROR, "broken");
        logger.flush();
        const std::vector<std::string> written = lines(readWholeFile(path));
        // Four lines were logged and three are expected, as DEBUG lies below INFO. This must be an
        // ASSERT, since the loop indexes expected by the size of written.
        ASSERT_EQ(written.size(), 3u);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"INFO", "pc=e5cf op=a9"}, {"WARNING", "careful"}, {"ERROR", "broken"}};
        for (size_t i = 0; i < written.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(written[i], match, stampedLine)) << written[i];
            EXPECT_EQ(match[1], expected[i].first);
            EXPECT_EQ(match[2], expected[i].second);
        }
    }
    // back() needs a non-empty string, which the assertions in the block above have already
    // established.
    EXPECT_EQ(readWholeFile(path).back(), '\n');
    EXPECT_EQ(readWholeFile(path).find('\r'), std::string::npos);
}

TEST(Logger, StampIsTheLocalTimeOfTheLine) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    waitForNextSecond();
    // Read straight after the tick, so that the logger's own reading of the clock falls in the
    // same second.
    const std::time_t now = std::time(nullptr);
    {
        Logger logger(path);
        logger.log(LogLevel::INFO, "a");
    }
    std::tm local{};
    localtime_r(&now, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "[%Y-%m-%d %H:%M:%S]", &local);
    EXPECT_EQ(stampOf(readWholeFile(path)), expected);
}

TEST(Logger, StampIsReusedWithinASecondAndRenewedAfterIt) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    {
        Logger logger(path);
        // The wait comes after the constructor, so that opening the file uses up none of the
        // second that the first two lines share.
        waitForNextSecond();
        logger.log(LogLevel::INFO, "first");
        logger.log(LogLevel::INFO, "second");
        waitForNextSecond();
        logger.log(LogLevel::INFO, "third");
    }
    const std::vector<std::string> written = lines(readWholeFile(path));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(stampOf(written[0]), stampOf(written[1]));
    EXPECT_NE(stampOf(written[1]), stampOf(written[2]));
}

TEST(Logger, AppendsToAnExistingLog) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    writeWholeFile(path, "previous run\n");
    { Logger(path).log(LogLevel::INFO, "first run"); }
    { Logger(path).log(LogLevel::INFO, "second run"); }
    // Each temporary Logger is destroyed at the end of its own statement, which puts its line in
    // the file before the next one opens it.
    const std::vector<std::string> written = lines(readWholeFile(path));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], "previous run");
    EXPECT_NE(written[1].find("[INFO] first run"), std::string::npos);
    EXPECT_NE(written[2].find("[INFO] second run"), std::string::npos);
}

TEST(Logger, GathersLinesUntilTheThreshold) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    // Each line: 21-character stamp, "[INFO] " and 9 characters plus the line feed = 38.
    const size_t lineLength = 21 + 7 + 9 + 1;
    // The threshold is 3 * 38 = 114 characters. Two lines leave 76 pending; the third reaches
    // exactly 114, and equality is enough to hand over.
    Logger logger(path, 3 * lineLength, 0);
    logger.log(LogLevel::INFO, "message 1");
    logger.log(LogLevel::INFO, "message 2");
    EXPECT_EQ(logger.pendingCharacters(), 2 * lineLength);
    EXPECT_EQ(readWholeFile(path), "") << "nothing reaches the file below the threshold";
    logger.log(LogLevel::INFO, "message 3");
    EXPECT_EQ(logger.pendingCharacters(), 0u) << "reaching the threshold hands everything over";
    EXPECT_EQ(readWholeFile(path).size(), 3 * lineLength) << "unbuffered stream: written at once";
    logger.log(LogLevel::INFO, "message 4");
    logger.flush();
    EXPECT_EQ(logger.pendingCharacters(), 0u);
    EXPECT_EQ(lines(readWholeFile(path)).size(), 4u);
}

TEST(Logger, DefaultThresholdIsSixtyFourKibibytes) {
    ScratchDir dir;
    Logger logger(dir.file("debug.txt"));
    const std::string message(1000, 'x');
    size_t logged = 0;
    // Pending and logged totals agree until the first handover, which ends the loop. Each line
    // takes 21 + 7 + 1000 + 1 = 1029 characters: 63 lines make 64827, still below 65536, and the
    // 64th makes 65856. The ASSERT stops the loop should no handover come.
    while (logger.pendingCharacters() == logged) {
        logger.log(LogLevel::INFO, message);
        logged += 21 + 7 + message.size() + 1;
        ASSERT_LT(logged, 70000u);
    }
    EXPECT_GE(logged, 65536u);
    EXPECT_LT(logged - (21 + 7 + message.size() + 1), 65536u);
}

TEST(Logger, UnopenableLogReportsOnceAndStaysHarmless) {
    ScratchDir dir;
    ::testing::internal::CaptureStderr();
    // The parent directories do not exist and must not be created. Capturing starts before the
    // constructor, so a report made while opening is caught too.
    Logger logger(dir.file("missing/dir/debug.txt"));
    logger.log(LogLevel::ERROR, "goes nowhere");
    logger.flush();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to open log file!\n");
    EXPECT_FALSE(logger.isOpen());
    EXPECT_EQ(logger.pendingCharacters(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
