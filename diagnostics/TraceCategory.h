#pragma once

#include <cstdint>

// Category bits of TraceManager::categoryMask, one per chip or area.
enum class TraceCategory : uint32_t {
    Cpu = 0x01,
    Vic = 0x02,
    Cia1 = 0x04,
    Cia2 = 0x08,
    Pla = 0x10,
    Sid = 0x20,
    Cart = 0x40,
    Mem = 0x80,
};

// Bit numbers in TraceManager::detailMask. The CIA group is shared by both CIAs; the category bit
// tells the chips apart. Bits 30-63 are unused.
enum class TraceDetail : uint8_t {
    CpuExec = 0,
    CpuIrq = 1,
    CpuNmi = 2,
    CpuStack = 3,
    CpuBranch = 4,
    CpuFlags = 5,
    CpuBa = 6,
    CpuJam = 7,
    VicRaster = 8,
    VicIrq = 9,
    VicReg = 10,
    VicBadline = 11,
    VicSprite = 12,
    VicBus = 13,
    VicEvent = 14,
    CiaTimer = 15,
    CiaIrq = 16,
    CiaCnt = 17,
    CiaIec = 18,
    PlaMode = 19,
    PlaPort = 20,
    PlaResolve = 21,
    MemCpu = 22,
    MemIo = 23,
    MemCart = 24,
    MemPort = 25,
    CartBank = 26,
    CartCtrl = 27,
    CartLine = 28,
    CartMem = 29,
};

// Mask value of a category (for categoryMask) or of a detail (for detailMask and the predicates).
constexpr uint32_t traceBit(TraceCategory category) {
    return static_cast<uint32_t>(category);
}

constexpr uint64_t traceBit(TraceDetail detail) {
    return uint64_t{1} << static_cast<uint8_t>(detail);
}

// Several details at once: traceBits(TraceDetail::CpuIrq, TraceDetail::CpuNmi).
template <typename... Details>
constexpr uint64_t traceBits(Details... details) {
    return (traceBit(details) | ...);
}
