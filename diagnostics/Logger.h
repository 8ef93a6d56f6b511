#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

enum class LogLevel : uint8_t {
    DEBUG = 0,
    INFO = 1,
    WARNING = 2,
    ERROR = 3,
};

// The machine's debug log: one-line messages stamped with the local time and tagged with their
// level, gathered in memory and appended to the file in large writes.
class Logger {
public:
    static constexpr uint64_t defaultFlushThreshold = 65536;
    static constexpr size_t defaultFileBufferSize = 262144;

    explicit Logger(const std::string& path = "debug.txt",
                    uint64_t flushThreshold = defaultFlushThreshold,
                    size_t fileBufferSize = defaultFileBufferSize);
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(LogLevel level, std::string_view message);
    void flush();

    bool isOpen() const { return file_.is_open(); }
    LogLevel minimumLevel() const { return minimumLevel_; }
    // Characters logged but not yet handed to the file stream.
    size_t pendingCharacters() const { return pending_.size(); }

private:
    void updateTimestamp();
    void writePending();

    LogLevel minimumLevel_ = LogLevel::INFO;
    std::ofstream file_;
    std::unique_ptr<char[]> fileBuffer_;
    std::string pending_;
    uint64_t flushThreshold_;
    bool timestampsEnabled_ = true;
    std::time_t stampSecond_ = 0;
    std::array<char, 32> stampText_{};
    size_t stampLength_ = 0;
};
