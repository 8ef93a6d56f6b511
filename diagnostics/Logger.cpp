/*
 * Collects log lines in a memory buffer and passes them to an append-mode file stream once the
 * buffer reaches a threshold, or when flushed or destroyed. If the file is refused or cannot be
 * opened, the logger stays closed and drops every message. The time text is cached and rebuilt
 * only when the second changes.
 */
#include "diagnostics/Logger.h"

#include <iostream>

#include "diagnostics/RegularFile.h"

namespace {

constexpr std::array<std::string_view, 4> levelTags = {"[DEBUG]", "[INFO]", "[WARNING]", "[ERROR]"};

}  // namespace

Logger::Logger(const std::string& path, uint64_t flushThreshold, size_t fileBufferSize)
    : flushThreshold_(flushThreshold) {
    // The stream only takes a buffer of ours before it is opened; a size of 0 leaves it unbuffered.
    if (fileBufferSize > 0) {
        fileBuffer_ = std::make_unique<char[]>(fileBufferSize);
    }
    file_.rdbuf()->pubsetbuf(fileBuffer_.get(), static_cast<std::streamsize>(fileBufferSize));
    if (const std::string refusal = RegularFile::outputRefusal("Debug log", path); !refusal.empty()) {
        std::cerr << "Unable to open log file! " << refusal << "\n";
        return;
    }
    file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_.is_open()) {
        std::cerr << "Unable to open log file!\n";
        return;
    }
    // The extra 1024 leaves room for the message that crosses the threshold, usually avoiding a
    // reallocation.
    pending_.reserve(static_cast<size_t>(flushThreshold_) + 1024);
}

Logger::~Logger() {
    if (file_.is_open()) {
        flush();
        // fileBuffer_ is declared after file_ and so is destroyed before it; closing here ends the
        // stream's use of that buffer first.
        file_.close();
    }
}

void Logger::log(LogLevel level, std::string_view message) {
    if (!file_.is_open() || level < minimumLevel_) {
        return;
    }
    updateTimestamp();
    if (timestampsEnabled_) {
        pending_.append(stampText_.data(), stampLength_);
    }
    const auto index = static_cast<size_t>(level);
    pending_.append(index < levelTags.size() ? levelTags[index] : std::string_view("[INFO]"));
    pending_.push_back(' ');
    pending_.append(message);
    pending_.push_back('\n');
    // Checked after appending, so a message is never split between writes; a threshold of 0 writes
    // each one at once.
    if (pending_.size() >= flushThreshold_) {
        writePending();
    }
}

void Logger::writePending() {
    if (pending_.empty()) {
        return;
    }
    file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

void Logger::flush() {
    if (!file_.is_open()) {
        return;
    }
    try {
        writePending();
        file_.flush();
    } catch (...) {
        // A failing log must never take the emulator down with it.
    }
}

void Logger::updateTimestamp() {
    if (!timestampsEnabled_) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    // A zero length means no usable text is cached, so the conversion is tried again even within
    // the same second.
    if (now == stampSecond_ && stampLength_ != 0) {
        return;
    }
    stampSecond_ = now;
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        stampLength_ = 0;
        return;
    }
    stampLength_ = std::strftime(stampText_.data(), stampText_.size(), "[%Y-%m-%d %H:%M:%S]", &local);
}
