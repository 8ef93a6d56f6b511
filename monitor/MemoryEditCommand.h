#pragma once

#include "monitor/MonitorCommand.h"

#include <cstdint>

class Memory;

// What e and ed say; they differ only in these texts and in how the byte is stored.
struct ByteEditTexts {
    const char* missing;       // "Missing value.\n"
    const char* usage;         // "Usage: e <addr> <value>\n"
    const char* parseError;    // "Error: invalid address or value: ", then the reader's message
    const char* invalidValue;  // "Invalid value: "
    const char* rangeNote;     // "Value must be in byte range $00-$FF.\n"
    const char* done;          // "Wrote $"
    const char* doneTo;        // " to $"
};

// Reads "<addr> <byte>", checks it, stores the byte with store and confirms.
void executeByteEdit(MLMonitor& monitor, const std::vector<std::string>& args, const std::string& help,
                     const ByteEditTexts& texts, void (*store)(Memory&, uint16_t, uint8_t));

// "e <addr> <value>": writes one byte through the processor's bus (banking and I/O apply).
class MemoryEditCommand : public MonitorCommand {
public:
    std::string name() const override;
    std::string category() const override;
    std::string summary() const override;
    std::string help() const override;
    void execute(MLMonitor& monitor, const std::vector<std::string>& args) override;
};
