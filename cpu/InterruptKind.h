#pragma once

#include <cstdint>

// Kind of an interrupt entry sequence: what the records name and what a running entry program is.
enum class InterruptKind : uint8_t { None = 0, Irq = 1, Nmi = 2, Brk = 3 };
