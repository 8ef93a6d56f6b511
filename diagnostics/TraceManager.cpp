#include "diagnostics/TraceManager.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

namespace {

constexpr char upperDigits[] = "0123456789ABCDEF";
constexpr char lowerDigits[] = "0123456789abcdef";

// `reversed` holds `count` digits, lowest first; zeros pad them to `width`.
void appendReversedDigits(std::string& out, const char* reversed, int count, int width) {
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(reversed[--count]);
    }
}

// `digits` is the minimum width; more digits are written when the value needs them.
void appendHex(std::string& out, uint64_t value, int digits, bool upper = true) {
    const char* table = upper ? upperDigits : lowerDigits;
    char text[16];
    int count = 0;
    do {
        text[count++] = table[value & 0xF];
        value >>= 4;
    } while (value != 0 && count < 16);
    appendReversedDigits(out, text, count, digits);
}

void appendDec(std::string& out, uint64_t value, int digits = 1) {
    char text[20];
    int count = 0;
    do {
        text[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    appendReversedDigits(out, text, count, digits);
}

void appendSignedDec(std::string& out, int64_t value) {
    if (value < 0) {
        out.push_back('-');
        appendDec(out, static_cast<uint64_t>(-(value + 1)) + 1);
    } else {
        appendDec(out, static_cast<uint64_t>(value));
    }
}

void appendFlag(std::string& out, bool flag) {
    out.push_back(flag ? '1' : '0');
}

void appendLineLevels(std::string& out, bool game, bool exrom, bool charen, bool hiram, bool loram) {
    out += " GAME=";
    appendFlag(out, game);
    out += " EXROM=";
    appendFlag(out, exrom);
    out += " CHAREN=";
    appendFlag(out, charen);
    out += " HIRAM=";
    appendFlag(out, hiram);
    out += " LORAM=";
    appendFlag(out, loram);
}

struct CategoryWord {
    TraceCategory category;
    const char* word;
};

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

constexpr std::array<DetailGroup, 6> detailGroups = {{
    {"\nCartridge: ", cartWords, std::size(cartWords), ""},
    {"\nCIA: ", ciaWords, std::size(ciaWords), ""},
    {"\nCPU: ", cpuWords, std::size(cpuWords), "\n"},
    {"\nMemory: ", memWords, std::size(memWords), "\n"},
    {"\nPLA: ", plaWords, std::size(plaWords), ""},
    {"\nVIC: ", vicWords, std::size(vicWords), ""},
}};

// Register names as the SID trace has always printed them, odd spellings included.
constexpr std::array<const char*, 32> sidRegisterNames = {
    "Voice1_Frequency_Lo",  "Voice1_Frequency_Hi",   "Voice1_Pulsewidth_Lo", "Voice1_Pulsewidth_Hi",
    "Voice1_Control",       "Voice1_AttackDecay",    "Voice1_SustainRelease", "Voice2_Frequency_Lo",
    "Voice2_Frequency_Hi",  "Voice2_Pulsewidth_Lo",  "Voice2_Pulsewidth_Hi", "Voice2_Control",
    "Voice2_AttackDecay",   "Voice2_SustainRelease", "Voice3_Frequency_Lo",  "Voice3_Frequency_Hi",
    "Voice3_PulseWidth_Lo", "Voice3_Pulsewidth_Hi",  "Voice3_Control",       "Voice3_AttackDecay",
    "Voice3_SustainRelease", "Filter_Cutoff_Lo",     "Filter_Cutoff_Hi",     "FILTER_RESON_ROUTE",
    "Volume_FilterMode",    "POT_X",                 "POT_Y",                "OSC3_RANDOM",
    "ENV3_OUTPUT",          "UNUSED_1C",             "UNUSED_1D",            "UNUSED_1E",
};

// Room for the stamp and a typical body, so most lines are built without reallocating.
constexpr size_t typicalLineLength = 128;

}  // namespace

TraceManager::~TraceManager() = default;

bool TraceManager::isAddressTraced(uint16_t address) const {
    return std::any_of(memoryRanges_.begin(), memoryRanges_.end(),
                       [address](const TraceRange& range) { return range.lo <= address && address <= range.hi; });
}

void TraceManager::setEnabled(bool on) {
    enabled = on;
    if (!on) {
        dumpBuffer();
    }
}

void TraceManager::setAllCategories(bool on) {
    for (const auto& entry : categoryTable) {
        setCategory(traceBit(entry.category), on);
    }
}

void TraceManager::setCategory(uint32_t bits, bool on) {
    categoryMask = on ? (categoryMask | bits) : (categoryMask & ~bits);
}

void TraceManager::setDetail(uint64_t bits, bool on) {
    detailMask = on ? (detailMask | bits) : (detailMask & ~bits);
}

namespace {

uint64_t bitRange(int first, int last) {
    uint64_t bits = 0;
    for (int bit = first; bit <= last; ++bit) {
        bits |= uint64_t{1} << bit;
    }
    return bits;
}

}  // namespace

void TraceManager::setCpuDetails(bool on) {
    setDetail(bitRange(0, 7), on);
}

void TraceManager::setVicDetails(bool on) {
    setDetail(bitRange(8, 14), on);
}

void TraceManager::setCiaDetails(bool on) {
    setDetail(bitRange(15, 18), on);
}

void TraceManager::setPlaDetails(bool on) {
    setDetail(bitRange(19, 21), on);
}

void TraceManager::setMemDetails(bool on) {
    setDetail(bitRange(22, 25), on);
}

void TraceManager::setCartDetails(bool on) {
    setDetail(bitRange(26, 29), on);
}

void TraceManager::setAllDetails(bool on) {
    setCartDetails(on);
    setCpuDetails(on);
    setVicDetails(on);
    setCiaDetails(on);
    setMemDetails(on);
    setPlaDetails(on);
}

void TraceManager::addMemoryRange(uint16_t lo, uint16_t hi) {
    memoryRanges_.push_back({lo, hi});
}

void TraceManager::clearMemoryRanges() {
    memoryRanges_.clear();
}

bool TraceManager::openFile(const std::string& path) {
    if (traceFile_.is_open()) {
        traceFile_.close();
    }
    traceFile_.clear();
    traceFile_.open(path, std::ios::out | std::ios::trunc);
    return traceFile_.is_open();
}

std::vector<std::string> TraceManager::bufferedLines() const {
    std::vector<std::string> lines;
    lines.reserve(ringCount_);
    for (size_t i = 0; i < ringCount_; ++i) {
        lines.push_back(ring_[(ringStart_ + i) % ring_.size()]);
    }
    return lines;
}

void TraceManager::dumpBuffer() {
    if (ringCount_ == 0 && droppedLines_ == 0) {
        return;
    }
    if (droppedLines_ != 0) {
        std::cout << "(" << droppedLines_ << " older trace lines dropped)\n";
    }
    for (size_t i = 0; i < ringCount_; ++i) {
        std::cout << ring_[(ringStart_ + i) % ring_.size()] << '\n';
    }
    clearBuffer();
}

void TraceManager::clearBuffer() {
    ring_.clear();
    ringStart_ = 0;
    ringCount_ = 0;
    droppedLines_ = 0;
}

void TraceManager::setBufferLimit(size_t lines) {
    lines = std::max<size_t>(lines, 1);
    std::vector<std::string> kept = bufferedLines();
    if (kept.size() > lines) {
        droppedLines_ += kept.size() - lines;
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - lines));
    }
    ring_ = std::move(kept);
    ringStart_ = 0;
    ringCount_ = ring_.size();
    bufferLimit_ = lines;
}

void TraceManager::store(std::string&& line) {
    if (traceFile_.is_open()) {
        traceFile_.write(line.data(), static_cast<std::streamsize>(line.size()));
        traceFile_.put('\n');
    }
    if (ringCount_ < bufferLimit_) {
        ring_.push_back(std::move(line));
        ++ringCount_;
        return;
    }
    // Full: the newest line takes the oldest one's slot.
    ring_[ringStart_] = std::move(line);
    ringStart_ = (ringStart_ + 1) % ring_.size();
    ++droppedLines_;
}

void TraceManager::record(std::string line) {
    if (!enabled) {
        return;
    }
    store(std::move(line));
}

void TraceManager::appendStamp(std::string& out, const TraceTimestamp& t) const {
    out.push_back('[');
    appendDec(out, t.cycles);
    out.push_back(' ');
    appendHex(out, t.rasterLine, 3);
    out.push_back('.');
    appendDec(out, t.rasterDot, 3);
    out.push_back(']');
}

// A new line holding the stamp, with room for a typical line plus `extraLength`.
std::string TraceManager::stampedLine(const TraceTimestamp& t, size_t extraLength) const {
    std::string line;
    line.reserve(typicalLineLength + extraLength);
    appendStamp(line, t);
    return line;
}

std::string TraceManager::formatStamp(const TraceTimestamp& t) const {
    std::string out;
    appendStamp(out, t);
    return out;
}

void TraceManager::recordTagged(std::string_view tag, std::string_view body, const TraceTimestamp& t) {
    std::string line = stampedLine(t, body.size());
    line += tag;
    line += body;
    store(std::move(line));
}

void TraceManager::emitCpuExec(uint16_t pc, uint8_t opcode, const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[CPU]PC=$";
    appendHex(line, pc, 4);
    line += " OPC=$";
    appendHex(line, opcode, 2);
    const TraceRegisters registers = cpu->traceRegisters();
    line += "  A=$";
    appendHex(line, registers.a, 2);
    line += "  X=$";
    appendHex(line, registers.x, 2);
    line += "  Y=$";
    appendHex(line, registers.y, 2);
    line += "  SP=$";
    appendHex(line, registers.sp, 2);
    line += "  P=";
    const uint8_t status = registers.sr;
    for (int bit = 7; bit >= 0; --bit) {
        appendFlag(line, ((status >> bit) & 1) != 0);
    }
    store(std::move(line));
}

void TraceManager::emitCiaIrq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[CIA";
    appendSignedDec(line, chip);
    line += ":IRQ] ICR=$";
    appendHex(line, icr, 2);
    line += raised ? " Raised=True" : " Raised=False";
    store(std::move(line));
}

void TraceManager::emitCiaTimer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[CIA";
    appendSignedDec(line, chip);
    line += ":TIMER] Timer=";
    line.push_back(timer);
    line += " Value=$";
    appendHex(line, value, 4);
    line += underflow ? " Underflow=Yes" : " Underflow=No";
    store(std::move(line));
}

void TraceManager::emitSidWrite(uint16_t reg, uint8_t value, const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[SID] ";
    line += reg < sidRegisterNames.size() ? sidRegisterNames[reg] : "UNKNOWN";
    line += " = $";
    appendHex(line, value, 1, false);
    store(std::move(line));
}

void TraceManager::emitMemAccess(std::string_view kind, uint16_t address, uint8_t value, uint16_t pc,
                                 const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[MEMORY] ";
    line += kind;
    line += ": Address=$";
    appendHex(line, address, 4);
    line += " Value=$";
    appendHex(line, value, 2);
    line += " PC=$";
    appendHex(line, pc, 4);
    store(std::move(line));
}

void TraceManager::emitCartBank(std::string_view mapperName, int bank, uint16_t windowStart,
                                uint16_t windowEnd, const TraceTimestamp& t) {
    std::string line = stampedLine(t, mapperName.size());
    line += "[CART] Mapper: ";
    line += mapperName;
    line += " Bank: ";
    appendSignedDec(line, bank);
    line += " CART_LO: ";
    std::string start;
    appendHex(start, windowStart, 1, false);
    line.append(start.size() < 4 ? 4 - start.size() : 0, ' ');
    line += start;
    line += " CART_HI: ";
    appendHex(line, windowEnd, 1, false);
    store(std::move(line));
}

void TraceManager::emitPlaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                                const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[PLA] Mode: ";
    appendDec(line, mode);
    line += game ? " Game Line: 1 (inactive)" : " Game Line: 0 (asserted)";
    line += exrom ? " exRom: 1 (inactive)" : " exRom: 0 (asserted)";
    line += " CHAREN: ";
    appendFlag(line, charen);
    line += " HIRAM: ";
    appendFlag(line, hiram);
    line += " LORAM: ";
    appendFlag(line, loram);
    store(std::move(line));
}

void TraceManager::emitPlaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen,
                                    bool hiram, bool loram, const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[PLA] $0001 write old=$";
    appendHex(line, oldValue, 2);
    line += " new=$";
    appendHex(line, newValue, 2);
    appendLineLevels(line, game, exrom, charen, hiram, loram);
    store(std::move(line));
}

void TraceManager::emitPlaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr,
                                  uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                                  const TraceTimestamp& t) {
    std::string line = stampedLine(t, region.size());
    line += "[PLA] resolve addr=$";
    appendHex(line, address, 4);
    line += " -> ";
    line += region;
    line += " offset=$";
    appendHex(line, offset, 4);
    line += " MCR=$";
    appendHex(line, mcr, 2);
    line += " mode=";
    appendDec(line, mode);
    appendLineLevels(line, game, exrom, charen, hiram, loram);
    store(std::move(line));
}

void TraceManager::emitVicRaster(uint16_t line_, uint16_t dot, bool irq, uint8_t d011, uint8_t d012,
                                 const TraceTimestamp& t) {
    std::string line = stampedLine(t);
    line += "[VIC] Raster Line=";
    appendDec(line, line_);
    line += " Dot=";
    appendDec(line, dot);
    line += irq ? " IRQ=ON" : " IRQ=OFF";
    line += " D011=$";
    appendHex(line, d011, 2, false);
    line += " D012=$";
    appendHex(line, d012, 2, false);
    store(std::move(line));
}

std::string TraceManager::describeStatus() const {
    std::string out = "Trace ";
    out += enabled ? "ON" : "OFF";
    out += "  mask=0x";
    appendHex(out, categoryMask, 8);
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

std::string TraceManager::describeDetails() const {
    std::string out = "Details mask=0x";
    appendHex(out, detailMask, 16);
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

std::string TraceManager::describeMemoryRanges() const {
    std::string out;
    for (size_t i = 0; i < memoryRanges_.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        out += "Lo=$";
        appendHex(out, memoryRanges_[i].lo, 4);
        out += " Hi=$";
        appendHex(out, memoryRanges_[i].hi, 4);
    }
    return out;
}
