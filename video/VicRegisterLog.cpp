/*
 * Records what the registers held over a frame and answers what one held at a given line and
 * position. Two kinds of data combine for that: a table of values latched per raster line, and
 * logs of writes stamped with line and cycle. A lookup starts from the latched value and applies
 * the line's logged writes up to the position asked for. The logs must be filled in raster order,
 * because lookups search them from the tail, and frameStart has to empty them before a new frame's
 * writes arrive. Saving copies tables and logs out; loading swaps or moves them in.
 */
#include "video/VicRegisterLog.h"

#include "video/VicStateChunks.h"
#include "video/VicTiming.h"

namespace {

int writeX(uint32_t cycle) { return VicTiming::cycleToX(int(cycle)); }

// The entries of `line` at the tail of a write log (the line being drawn wrote last).
template <typename Entry>
std::span<const Entry> lineEntries(const std::vector<Entry>& log, int line) {
    const Entry* end = log.data() + log.size();
    const Entry* begin = end;
    while (begin != log.data() && (begin - 1)->raster == uint32_t(line)) --begin;
    return {begin, end};
}

} // namespace

VicRegisterLog::VicRegisterLog() {
    changes_.reserve(1024);
    previousChanges_.reserve(1024);
    xWrites_.reserve(256);
    colorWrites_.reserve(1024);
}

// ---------------------------------------------------------------------------------------------
// Line latches
// ---------------------------------------------------------------------------------------------

void VicRegisterLog::fitLines(size_t lines, bool keep) {
    auto fit = [&](std::vector<uint8_t>& table) {
        // Without keep all lines become 0; with it, existing lines survive and only added ones are
        // 0. The power-on values come from resetLines.
        if (!keep) table.assign(lines, 0);
        else table.resize(lines, 0);
    };
    fit(lineD011_);
    fit(lineD016_);
    fit(lineD018_);
}

void VicRegisterLog::resetLines(size_t lines) {
    lineD011_.assign(lines, 0x1B);
    lineD016_.assign(lines, 0x08);
    lineD018_.assign(lines, 0x14);
}

void VicRegisterLog::adoptLatches(std::vector<uint8_t>& d011, std::vector<uint8_t>& d016, std::vector<uint8_t>& d018) {
    // The caller's vectors hold the former tables afterwards. The accessors index by raster line,
    // so fitLatches has to follow before lines are looked up.
    lineD011_.swap(d011);
    lineD016_.swap(d016);
    lineD018_.swap(d018);
}

void VicRegisterLog::fitLatches(size_t lines, uint8_t fillD011, uint8_t fillD016, uint8_t fillD018) {
    // A table of the wrong length is refilled whole, not padded or cut; one of the right length
    // keeps its contents.
    if (lineD011_.size() != lines) lineD011_.assign(lines, fillD011);
    if (lineD016_.size() != lines) lineD016_.assign(lines, fillD016);
    if (lineD018_.size() != lines) lineD018_.assign(lines, fillD018);
}

void VicRegisterLog::save(VicRuntimeChunk& c) const {
    c.lineD011 = lineD011_;
    c.lineD016 = lineD016_;
    c.lineD018 = lineD018_;
}

void VicRegisterLog::saveLogs(VicFrameLogs& logs) const {
    logs.changes = changes_;
    logs.previousChanges = previousChanges_;
    logs.xWrites = xWrites_;
    logs.colorWrites = colorWrites_;
    logs.maskWrites = maskWrites_;
    logs.modeChangeLine = modeChangeLine_;
    logs.cselChangeLine = cselChangeLine_;
}

void VicRegisterLog::adoptLogs(VicFrameLogs& logs) {
    changes_ = std::move(logs.changes);
    previousChanges_ = std::move(logs.previousChanges);
    xWrites_ = std::move(logs.xWrites);
    colorWrites_ = std::move(logs.colorWrites);
    maskWrites_ = std::move(logs.maskWrites);
    // These are set only as logChange takes writes in, so they must travel with the logs; adopting
    // the lists does not rebuild them.
    modeChangeLine_ = logs.modeChangeLine;
    cselChangeLine_ = logs.cselChangeLine;
}

void VicRegisterLog::maskLatches() {
    for (auto& v : lineD011_) v &= 0x7F;
    for (auto& v : lineD018_) v &= 0xFE;
}

// ---------------------------------------------------------------------------------------------
// Write logs
// ---------------------------------------------------------------------------------------------

void VicRegisterLog::frameStart() {
    // Copied before the clear below, for d018At's look into the last frame. Only the change list
    // is carried over; the other logs are dropped.
    previousChanges_.assign(changes_.begin(), changes_.end());
    changes_.clear();
    xWrites_.clear();
    colorWrites_.clear();
    for (auto& log : maskWrites_) log.clear();
    // No raster line is -1, so both changed-on tests answer false until a write marks a line.
    modeChangeLine_ = cselChangeLine_ = -1;
}

VicLineChanges VicRegisterLog::lineChanges(int line) const { return lineEntries(changes_, line); }

std::span<const VicRegisterWrite> VicRegisterLog::lineXWrites(int line) const { return lineEntries(xWrites_, line); }

std::span<const VicRegisterWrite> VicRegisterLog::lineColourWrites(int line) const {
    return lineEntries(colorWrites_, line);
}

std::span<const VicMaskWrite> VicRegisterLog::lineMaskWrites(MaskRegister which, int line) const {
    return lineEntries(maskWrites_[size_t(which)], line);
}

// ---------------------------------------------------------------------------------------------
// Values at a position
// ---------------------------------------------------------------------------------------------

uint8_t VicRegisterLog::valueAt(VicChangeKind kind, uint8_t latched, int line, int x) const {
    uint8_t value = latched;
    // Entries run in write order, so the last one at or before x wins. With 0x08 latched and
    // writes of 0x18 at x 40 and 0x1B at x 80, x 60 gives 0x18 and x 80 gives 0x1B.
    for (const VicRegisterChange& e : lineChanges(line))
        if (e.kind == uint8_t(kind) && writeX(e.cycle) <= x) value = e.newValue;
    return value;
}

uint8_t VicRegisterLog::modeFetchBits(int line, int cycle, uint8_t latched) const {
    uint8_t value = latched;
    // Compares cycles, not x: a write stamped 20 counts for the fetch in cycle 20 but not for the
    // one in 19.
    for (const VicRegisterChange& e : lineChanges(line))
        if (e.kind == uint8_t(VicChangeKind::D011) && int(e.cycle) <= cycle) value = e.newValue;
    return uint8_t(value & 0x60);
}

bool VicRegisterLog::bitmapEndsInFetch(int line, int cycle) const {
    // Looks at the entry's own old and new values, so a $D011 write that leaves BMM set, or sets
    // it, does not count.
    for (const VicRegisterChange& e : lineChanges(line))
        if (e.kind == uint8_t(VicChangeKind::D011) && int(e.cycle) == cycle && (e.oldValue & 0x20) &&
            !(e.newValue & 0x20))
            return true;
    return false;
}

uint8_t VicRegisterLog::d018At(int raster, int x, bool previousFrame, uint8_t latched) const {
    uint8_t value = latched & 0xFE;
    // A frame's writes are logged in raster order, so the line's entries sit just before the first
    // entry of a later line when walking back from the end.
    const auto& list = previousFrame ? previousChanges_ : changes_;
    size_t first = list.size();
    while (first > 0 && list[first - 1].raster >= uint32_t(raster)) --first;
    for (size_t i = first; i < list.size() && list[i].raster == uint32_t(raster); ++i) {
        const auto& entry = list[i];
        if (entry.kind == uint8_t(VicChangeKind::D018) && writeX(entry.cycle) <= x) value = entry.newValue & 0xFE;
    }
    return value;
}
