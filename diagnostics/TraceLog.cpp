/*
 * Keeps finished trace lines in a ring of strings and copies each to the trace file while one is
 * open. Lines enter through store, which storeTagged also uses. The ring's vector grows by
 * appending until it reaches the limit, and only then do slots get reused.
 */
#include "diagnostics/TraceLog.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "diagnostics/RegularFile.h"
#include "diagnostics/TraceText.h"

bool TraceLog::openFile(const std::string& path) {
    if (traceFile_.is_open()) {
        traceFile_.close();
    }
    traceFile_.clear();
    if (!RegularFile::outputRefusal("", path).empty()) return false;
    traceFile_.open(path, std::ios::out | std::ios::trunc);
    return traceFile_.is_open();
}

std::vector<std::string> TraceLog::bufferedLines() const {
    std::vector<std::string> lines;
    lines.reserve(ringCount_);
    for (size_t i = 0; i < ringCount_; ++i) {
        // With four slots and ringStart_ at 3, the order is 3, 0, 1, 2. An empty ring never
        // reaches the modulo by zero.
        lines.push_back(ring_[(ringStart_ + i) % ring_.size()]);
    }
    return lines;
}

void TraceLog::dumpBuffer() {
    if (ringCount_ == 0 && droppedLines_ == 0) {
        return;
    }
    if (droppedLines_ != 0) {
        std::cout << "(" << droppedLines_ << " older trace lines dropped)\n";
    }
    for (size_t i = 0; i < ringCount_; ++i) {
        std::cout << ring_[(ringStart_ + i) % ring_.size()] << '\n';
    }
    clearBuffer();
}

void TraceLog::clearBuffer() {
    ring_.clear();
    ringStart_ = 0;
    ringCount_ = 0;
    droppedLines_ = 0;
}

void TraceLog::setBufferLimit(size_t lines) {
    lines = std::max<size_t>(lines, 1);
    std::vector<std::string> kept = bufferedLines();
    if (kept.size() > lines) {
        droppedLines_ += kept.size() - lines;
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - lines));
    }
    ring_ = std::move(kept);
    // The kept lines now run oldest first from slot 0, which store needs: if the limit grew, it
    // appends at the end again.
    ringStart_ = 0;
    ringCount_ = ring_.size();
    bufferLimit_ = lines;
}

void TraceLog::store(std::string&& line) {
    // The file comes first because the line is moved into the ring below and is no longer usable
    // afterwards.
    if (traceFile_.is_open()) {
        traceFile_.write(line.data(), static_cast<std::streamsize>(line.size()));
        traceFile_.put('\n');
    }
    if (ringCount_ < bufferLimit_) {
        ring_.push_back(std::move(line));
        ++ringCount_;
        return;
    }
    // Full: the newest line takes the oldest one's slot.
    ring_[ringStart_] = std::move(line);
    ringStart_ = (ringStart_ + 1) % ring_.size();
    ++droppedLines_;
}

void TraceLog::storeTagged(std::string_view tag, std::string_view body, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t, body.size());
    line += tag;
    line += body;
    store(std::move(line));
}
