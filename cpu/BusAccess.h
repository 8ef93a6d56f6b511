#pragma once

#include <cstdint>

// Kind of the processor's bus cycle in progress; the numbering is shown by the monitor.
enum class BusAccessType : uint8_t {
    None = 0,
    OpcodeFetch = 1,
    Read = 2,
    Write = 3,
    DummyRead = 4,
    DummyWrite = 5,
    StackRead = 6,
    StackWrite = 7,
};

// The bus cycle the processor is making right now. It is filled only while a CPUBus call runs, so
// that code reached from inside that call (I/O handlers, watchpoints) can see what the processor is
// doing; between accesses every field is zero.
struct BusAccess {
    BusAccessType type = BusAccessType::None;
    uint16_t address = 0;
    uint8_t data = 0;
    bool active = false;
};

// The monitor's name of an access kind; values outside the enumeration print as "Unknown".
inline const char* busAccessTypeName(BusAccessType type) {
    switch (type) {
    case BusAccessType::None: return "None";
    case BusAccessType::OpcodeFetch: return "OpcodeFetch";
    case BusAccessType::Read: return "Read";
    case BusAccessType::Write: return "Write";
    case BusAccessType::DummyRead: return "DummyRead";
    case BusAccessType::DummyWrite: return "DummyWrite";
    case BusAccessType::StackRead: return "StackRead";
    case BusAccessType::StackWrite: return "StackWrite";
    }
    return "Unknown";
}
