#pragma once

#include <cstdint>

// Kind of an interrupt entry sequence: what the records name and what a running entry program is.
enum class InterruptKind : uint8_t { None = 0, Irq = 1, Nmi = 2, Brk = 3 };

// The name the traces and reports give an entry of this kind (a BRK's own, though it runs the IRQ's).
inline const char* interruptName(InterruptKind kind) {
    switch (kind) {
    case InterruptKind::Nmi: return "NMI";
    case InterruptKind::Brk: return "BRK";
    default: return "IRQ";
    }
}
