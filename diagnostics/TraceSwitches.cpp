/*
 * Changes the trace masks and address ranges and renders them as status text. The setters turn
 * groups of bits on or off and leave the other bits alone; the inline predicates in the header
 * read the resulting masks. Word tables drive the status text, and the category table also decides
 * which bits setAllCategories() touches. Detail groups are switched by fixed bit positions
 * instead, so the numbering of TraceDetail, the ranges given to bitRange() and the word tables
 * have to change together.
 */
#include "diagnostics/TraceSwitches.h"

#include <algorithm>
#include <array>

#include "diagnostics/TraceText.h"

namespace {

struct CategoryWord {
    TraceCategory category;
    const char* word;
};

// The order here is the order describeStatus() prints. A category left out would be neither shown
// nor switched by setAllCategories().
constexpr std::array<CategoryWord, 8> categoryTable = {{
    {TraceCategory::Cpu, "CPU"},
    {TraceCategory::Vic, "VIC"},
    {TraceCategory::Cia1, "CIA1"},
    {TraceCategory::Cia2, "CIA2"},
    {TraceCategory::Pla, "PLA"},
    {TraceCategory::Sid, "SID"},
    {TraceCategory::Cart, "CART"},
    {TraceCategory::Mem, "MEM"},
}};

struct DetailWord {
    TraceDetail detail;
    const char* word;
};

// One block of describeDetails(): the introducer, the words joined by commas, then the ending. The
// count travels beside the pointer because the word arrays differ in length.
struct DetailGroup {
    const char* introducer;
    const DetailWord* words;
    size_t count;
    const char* ending;
};

constexpr DetailWord cartWords[] = {{TraceDetail::CartBank, "bank="},
                                    {TraceDetail::CartCtrl, "ctrl="},
                                    {TraceDetail::CartLine, "line="},
                                    {TraceDetail::CartMem, "mem="}};
constexpr DetailWord ciaWords[] = {{TraceDetail::CiaTimer, "timer="},
                                   {TraceDetail::CiaIrq, "irq="},
                                   {TraceDetail::CiaCnt, "cnt="},
                                   {TraceDetail::CiaIec, "iec="}};
constexpr DetailWord cpuWords[] = {{TraceDetail::CpuExec, "exec="},   {TraceDetail::CpuIrq, "irq="},
                                   {TraceDetail::CpuNmi, "nmi="},     {TraceDetail::CpuStack, "stack="},
                                   {TraceDetail::CpuBranch, "branch="}, {TraceDetail::CpuFlags, "flags="},
                                   {TraceDetail::CpuBa, "ba="},       {TraceDetail::CpuJam, "jam="}};
// These words begin with a space, so with the introducer's own the text has two spaces after
// "Memory:".
constexpr DetailWord memWords[] = {{TraceDetail::MemCpu, " cpu="},
                                   {TraceDetail::MemIo, " io="},
                                   {TraceDetail::MemCart, " cart="},
                                   {TraceDetail::MemPort, " port="}};
constexpr DetailWord plaWords[] = {{TraceDetail::PlaMode, "mode="},
                                   {TraceDetail::PlaPort, "port="},
                                   {TraceDetail::PlaResolve, "resolve="}};
constexpr DetailWord vicWords[] = {{TraceDetail::VicRaster, "raster="}, {TraceDetail::VicIrq, "irq="},
                                   {TraceDetail::VicReg, "reg="},       {TraceDetail::VicBadline, "badline="},
                                   {TraceDetail::VicSprite, "sprite="}, {TraceDetail::VicBus, "bus="},
                                   {TraceDetail::VicEvent, "event="}};

// Each introducer starts a new line itself, so the "\n" endings leave a blank line after the CPU
// and Memory blocks.
constexpr std::array<DetailGroup, 6> detailGroups = {{
    {"\nCartridge: ", cartWords, std::size(cartWords), ""},
    {"\nCIA: ", ciaWords, std::size(ciaWords), ""},
    {"\nCPU: ", cpuWords, std::size(cpuWords), "\n"},
    {"\nMemory: ", memWords, std::size(memWords), "\n"},
    {"\nPLA: ", plaWords, std::size(plaWords), ""},
    {"\nVIC: ", vicWords, std::size(vicWords), ""},
}};

// Both ends are inclusive: bitRange(8, 14) gives 0x7F00. The shifted one is 64 bits wide to match
// the detail mask.
uint64_t bitRange(int first, int last) {
    uint64_t bits = 0;
    for (int bit = first; bit <= last; ++bit) {
        bits |= uint64_t{1} << bit;
    }
    return bits;
}

}  // namespace

// With no ranges stored nothing matches, and a range whose lo lies above its hi matches no
// address.
bool TraceSwitches::isAddressTraced(uint16_t address) const {
    return std::any_of(memoryRanges_.begin(), memoryRanges_.end(),
                       [address](const TraceRange& range) { return range.lo <= address && address <= range.hi; });
}

void TraceSwitches::setAllCategories(bool on) {
    for (const auto& entry : categoryTable) {
        setCategory(traceBit(entry.category), on);
    }
}

// Bits not named keep their state: switching 0x04 off in a mask of 0x05 leaves 0x01.
void TraceSwitches::setCategory(uint32_t bits, bool on) {
    categoryMask = on ? (categoryMask | bits) : (categoryMask & ~bits);
}

void TraceSwitches::setDetail(uint64_t bits, bool on) {
    detailMask = on ? (detailMask | bits) : (detailMask & ~bits);
}

// Bits 0 to 7 cover the eight entries of cpuWords; the setters below carry on without a gap up to
// bit 29.
void TraceSwitches::setCpuDetails(bool on) {
    setDetail(bitRange(0, 7), on);
}

void TraceSwitches::setVicDetails(bool on) {
    setDetail(bitRange(8, 14), on);
}

void TraceSwitches::setCiaDetails(bool on) {
    setDetail(bitRange(15, 18), on);
}

void TraceSwitches::setPlaDetails(bool on) {
    setDetail(bitRange(19, 21), on);
}

void TraceSwitches::setMemDetails(bool on) {
    setDetail(bitRange(22, 25), on);
}

void TraceSwitches::setCartDetails(bool on) {
    setDetail(bitRange(26, 29), on);
}

// From an empty mask this gives 0x3FFFFFFF, the thirty bits of the six groups; higher bits are not
// touched.
void TraceSwitches::setAllDetails(bool on) {
    setCartDetails(on);
    setCpuDetails(on);
    setVicDetails(on);
    setCiaDetails(on);
    setMemDetails(on);
    setPlaDetails(on);
}

// Ranges are kept as given, neither sorted nor merged, so a duplicate is listed twice by
// describeMemoryRanges().
void TraceSwitches::addMemoryRange(uint16_t lo, uint16_t hi) {
    memoryRanges_.push_back({lo, hi});
}

void TraceSwitches::clearMemoryRanges() {
    memoryRanges_.clear();
}

std::string TraceSwitches::describeStatus() const {
    std::string out = "Trace ";
    out += enabled ? "ON" : "OFF";
    out += "  mask=0x";
    TraceText::appendHex(out, categoryMask, 8);
    out += '\n';
    bool first = true;
    for (const auto& entry : categoryTable) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += entry.word;
        out += hasCategory(entry.category) ? "=on" : "=off";
    }
    return out;
}

std::string TraceSwitches::describeDetails() const {
    std::string out = "Details mask=0x";
    TraceText::appendHex(out, detailMask, 16);
    out += '\n';
    for (const auto& group : detailGroups) {
        out += group.introducer;
        for (size_t i = 0; i < group.count; ++i) {
            if (i != 0) {
                out += ", ";
            }
            out += group.words[i].word;
            out += (detailMask & traceBit(group.words[i].detail)) != 0 ? "on" : "off";
        }
        out += group.ending;
    }
    return out;
}

// One range reads "Lo=$D000 Hi=$D3FF"; without ranges the result is an empty string.
std::string TraceSwitches::describeMemoryRanges() const {
    std::string out;
    for (size_t i = 0; i < memoryRanges_.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        out += "Lo=$";
        TraceText::appendHex(out, memoryRanges_[i].lo, 4);
        out += " Hi=$";
        TraceText::appendHex(out, memoryRanges_[i].hi, 4);
    }
    return out;
}
