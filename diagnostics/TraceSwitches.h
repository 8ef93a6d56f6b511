#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/TraceCategory.h"

// One traced memory range, both ends inclusive.
struct TraceRange {
    uint16_t lo = 0;
    uint16_t hi = 0;
};

// What is traced: the global switch, the category and detail masks and the traced address ranges.
// Hot paths read the three switches directly; every predicate is inline, so with tracing off a
// test costs a few compares.
class TraceSwitches {
public:
    // --- predicates ---------------------------------------------------------------------------
    bool isEnabled() const { return enabled; }
    bool isCpuEnabled(uint64_t details) const { return gate(TraceCategory::Cpu, details); }
    bool isVicEnabled(uint64_t details) const { return gate(TraceCategory::Vic, details); }
    bool isPlaEnabled(uint64_t details) const { return gate(TraceCategory::Pla, details); }
    bool isMemEnabled(uint64_t details) const { return gate(TraceCategory::Mem, details); }
    bool isCartEnabled(uint64_t details) const { return gate(TraceCategory::Cart, details); }
    bool isCiaEnabled(int chip, uint64_t details) const {
        if (chip == 1) {
            return gate(TraceCategory::Cia1, details);
        }
        if (chip == 2) {
            return gate(TraceCategory::Cia2, details);
        }
        return false;
    }
    // Convenience forms taking one detail; the same as passing traceBit(detail).
    bool isCpuEnabled(TraceDetail detail) const { return isCpuEnabled(traceBit(detail)); }
    bool isVicEnabled(TraceDetail detail) const { return isVicEnabled(traceBit(detail)); }
    bool isPlaEnabled(TraceDetail detail) const { return isPlaEnabled(traceBit(detail)); }
    bool isMemEnabled(TraceDetail detail) const { return isMemEnabled(traceBit(detail)); }
    bool isCartEnabled(TraceDetail detail) const { return isCartEnabled(traceBit(detail)); }
    bool isCiaEnabled(int chip, TraceDetail detail) const { return isCiaEnabled(chip, traceBit(detail)); }
    bool hasCategory(TraceCategory category) const { return (categoryMask & traceBit(category)) != 0; }
    bool isAddressTraced(uint16_t address) const;

    // --- categories, details and ranges -------------------------------------------------------
    void setAllCategories(bool on);
    void setCategory(uint32_t bits, bool on);
    void setCategory(TraceCategory category, bool on) { setCategory(traceBit(category), on); }
    void setDetail(uint64_t bits, bool on);
    void setDetail(TraceDetail detail, bool on) { setDetail(traceBit(detail), on); }
    void setCpuDetails(bool on);
    void setVicDetails(bool on);
    void setCiaDetails(bool on);
    void setPlaDetails(bool on);
    void setMemDetails(bool on);
    void setCartDetails(bool on);
    void setAllDetails(bool on);
    void addMemoryRange(uint16_t lo, uint16_t hi);
    void clearMemoryRanges();
    const std::vector<TraceRange>& memoryRanges() const { return memoryRanges_; }

    // --- status texts -------------------------------------------------------------------------
    std::string describeStatus() const;
    std::string describeDetails() const;
    std::string describeMemoryRanges() const;

    // Read directly by hot paths; changed through the operations above (the global switch through
    // the manager, which empties the buffer when it goes off).
    bool enabled = false;
    uint32_t categoryMask = 0;
    uint64_t detailMask = 0;

private:
    bool gate(TraceCategory category, uint64_t details) const {
        return enabled && (categoryMask & traceBit(category)) != 0 && (details & detailMask) != 0;
    }

    std::vector<TraceRange> memoryRanges_;
};
