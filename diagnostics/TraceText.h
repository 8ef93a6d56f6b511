#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/TraceTimestamp.h"

// The number and stamp pieces every trace line is built from, appended in place so a line is
// built without a stream and, for a typical line, without reallocating.
class TraceText {
public:
    // Room for the stamp and a typical body.
    static constexpr size_t typicalLineLength = 128;

    // `digits` is the minimum width; more digits are written when the value needs them.
    static void appendHex(std::string& out, uint64_t value, int digits, bool upper = true);
    static void appendDec(std::string& out, uint64_t value, int digits = 1);
    static void appendSignedDec(std::string& out, int64_t value);
    static void appendFlag(std::string& out, bool flag);
    static void appendLineLevels(std::string& out, bool game, bool exrom, bool charen, bool hiram, bool loram);

    // "[cycles line.dot]", the line in hex, the dot in decimal.
    static void appendStamp(std::string& out, const TraceTimestamp& t);
    // A new line holding the stamp, with room for a typical line plus `extraLength`.
    static std::string stampedLine(const TraceTimestamp& t, size_t extraLength = 0);
    static std::string formatStamp(const TraceTimestamp& t);
};
