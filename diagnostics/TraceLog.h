#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/TraceTimestamp.h"

// Where finished trace lines go: a bounded ring of the newest lines (the oldest give way) and,
// while a trace file is open, the file, which gets every line in full.
class TraceLog {
public:
    static constexpr size_t defaultBufferLimit = 100000;

    // Closes any open trace file, then opens (truncating) the new one. Returns false when it cannot
    // be opened; output then goes to the buffer only.
    bool openFile(const std::string& path);
    bool isFileOpen() const { return traceFile_.is_open(); }
    // Hands the trace file's buffered lines to the system, so a crash or a look at the file while the
    // program runs finds them; called once per pass of the run loop, not per line.
    void flushFile() {
        if (traceFile_.is_open()) traceFile_.flush();
    }

    void store(std::string&& line);
    // Stamp, tag and the caller's body as one line.
    void storeTagged(std::string_view tag, std::string_view body, const TraceTimestamp& t);

    // Prints every buffered line, oldest first, to standard output and empties the buffer.
    void dumpBuffer();
    void clearBuffer();
    // Lines currently held, oldest first.
    std::vector<std::string> bufferedLines() const;
    size_t bufferedLineCount() const { return ringCount_; }
    // Lines pushed out of the full ring since it was last emptied.
    uint64_t droppedLineCount() const { return droppedLines_; }
    size_t bufferLimit() const { return bufferLimit_; }
    // Changes the ring's size (at least one line); keeps the newest lines that still fit.
    void setBufferLimit(size_t lines);

private:
    std::ofstream traceFile_;
    // Ring of the newest lines: ring_[(ringStart_ + i) % ring_.size()] is the i-th oldest.
    std::vector<std::string> ring_;
    size_t ringStart_ = 0;
    size_t ringCount_ = 0;
    size_t bufferLimit_ = defaultBufferLimit;
    uint64_t droppedLines_ = 0;
};
