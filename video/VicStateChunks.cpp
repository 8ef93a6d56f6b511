/*
 * Turns the chip's two saved structures into "VIC0" and "VICX" chunks and back. The chunks carry
 * no field names, so each write function and its read function must agree on order and width byte
 * for byte. A load opens a chunk with openVicChunk, which yields the version, and passes that
 * version to the runtime reader, which stops where a chunk of that age ends. Runtime fields are
 * read in full first and checked afterwards, because the limits depend on the video mode stored
 * among them. Saving writes the newest layout, so a new field belongs at the end of "VICX" behind
 * a new version test.
 */
#include "video/VicStateChunks.h"

#include <algorithm>
#include <string>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "video/VicBus.h"
#include "video/VicCollisions.h"
#include "video/VicTiming.h"

namespace {

bool readBytes(StateReader& r, uint8_t* data, size_t n) { return r.readBytes(data, n); }

// The && chain reads the fields in exactly the order writeSprite puts them out and stops at the
// first failed read. Values are taken as they come; checkSprites judges the counters and addresses
// later.
bool readSprite(StateReader& r, VicSprite& s) {
    return r.readBool(s.dma) && r.readBool(s.yExpand) && r.readU8(s.mc) && r.readU8(s.mcBase) &&
           r.readU8(s.pointer) && r.readU16(s.dataBase) && readBytes(r, s.shiftBytes.data(), 3) &&
           r.readI32(s.currentRow) && r.readI32(s.startY) && r.readI32(s.outBit) && r.readI32(s.repeat) &&
           r.readBool(s.rowPrepared) && r.readBool(s.rowDataLatched) && r.readI32(s.xStart) && r.readI32(s.width) &&
           readBytes(r, s.fetchedBytes.data(), 3);
}

// This layout is part of the oldest version, so it can't grow. Sprite fields added since then
// travel in separate blocks further along the chunk, such as the flag bytes and writeSpriteLine.
void writeSprite(StateWriter& w, const VicSprite& s) {
    w.writeBool(s.dma);
    w.writeBool(s.yExpand);
    w.writeU8(s.mc);
    w.writeU8(s.mcBase);
    w.writeU8(s.pointer);
    w.writeU16(s.dataBase);
    w.writeBytes(s.shiftBytes.data(), 3);
    w.writeI32(s.currentRow);
    w.writeI32(s.startY);
    w.writeI32(s.outBit);
    w.writeI32(s.repeat);
    w.writeBool(s.rowPrepared);
    w.writeBool(s.rowDataLatched);
    w.writeI32(s.xStart);
    w.writeI32(s.width);
    w.writeBytes(s.fetchedBytes.data(), 3);
}

// A log longer than any frame can write is a damaged file.
constexpr uint32_t kMaxLogEntries = 1u << 20;

// A log of `count` entries of `entryBytes` bytes each: the entries are allocated only once the file
// is known to hold them all.
template <typename Entry, typename Read>
bool readLog(StateReader& r, std::vector<Entry>& log, const char* name, size_t entryBytes, Read&& readEntry) {
    uint32_t count = 0;
    if (!r.readU32(count)) return false;
    // A count of exactly 1048576 still passes. The cap comes before the multiplication below,
    // which keeps the product small: at 13 bytes an entry it stays under 14 million.
    if (count > kMaxLogEntries) return r.refuse(std::string(name) + " count", count);
    if (!r.canRead(size_t(count) * entryBytes)) return false;
    log.resize(count);
    for (Entry& entry : log)
        if (!readEntry(entry)) return false;
    return true;
}

// One entry takes 1 + 4 + 4 + 2 + 1 + 1 = 13 bytes, the size readLogs hands to readLog. Change a
// field here and that number and writeLogs must change with it.
bool readChange(StateReader& r, VicRegisterChange& e) {
    return r.readU8(e.kind) && r.readU32(e.raster) && r.readU32(e.cycle) && r.readU16(e.address) &&
           r.readU8(e.oldValue) && r.readU8(e.newValue);
}

// Like readChange but without the kind byte, hence 12 bytes an entry.
bool readWrite(StateReader& r, VicRegisterWrite& e) {
    return r.readU32(e.raster) && r.readU32(e.cycle) && r.readU16(e.address) && r.readU8(e.oldValue) &&
           r.readU8(e.newValue);
}

// No address is stored, because the position of the log within maskWrites is all that tells the
// masks apart: 4 + 4 + 1 + 1 = 10 bytes.
bool readMask(StateReader& r, VicMaskWrite& e) {
    return r.readU32(e.raster) && r.readU32(e.cycle) && r.readU8(e.oldValue) && r.readU8(e.newValue);
}

bool readLogs(StateReader& r, VicRuntimeChunk& c) {
    VicFrameLogs& l = c.logs;
    // The lambdas bind the reader, so that readLog can call each entry reader with nothing but the
    // entry.
    const auto change = [&](VicRegisterChange& e) { return readChange(r, e); };
    const auto write = [&](VicRegisterWrite& e) { return readWrite(r, e); };
    const auto mask = [&](VicMaskWrite& e) { return readMask(r, e); };
    if (!readLog(r, l.changes, "logs.changes", 13, change) ||
        !readLog(r, l.previousChanges, "logs.previousChanges", 13, change) ||
        !readLog(r, l.xWrites, "logs.xWrites", 12, write) || !readLog(r, l.colorWrites, "logs.colorWrites", 12, write))
        return false;
    for (auto& log : l.maskWrites)
        if (!readLog(r, log, "logs.maskWrites", 10, mask)) return false;
    if (!r.readI32(l.modeChangeLine) || !r.readI32(l.cselChangeLine) || !r.readBool(c.borderClosedAtStart) ||
        !r.readByteVector(c.lineVertical) || !r.readU16Vector(c.lineOpenX) || !r.readU16Vector(c.lineCloseX))
        return false;
    // Set after the last field has been read. checkRuntime looks at the logs when this is true, so
    // a chunk from before version 6 isn't refused for its missing line tables.
    c.hasLogs = true;
    return true;
}

void writeLogs(StateWriter& w, const VicRuntimeChunk& c) {
    const VicFrameLogs& l = c.logs;
    // The current changes go before the previous ones, and each log is preceded by its own count,
    // so an empty log costs four bytes.
    for (const auto* log : {&l.changes, &l.previousChanges}) {
        w.writeU32(uint32_t(log->size()));
        for (const VicRegisterChange& e : *log) {
            w.writeU8(e.kind);
            w.writeU32(e.raster);
            w.writeU32(e.cycle);
            w.writeU16(e.address);
            w.writeU8(e.oldValue);
            w.writeU8(e.newValue);
        }
    }
    for (const auto* log : {&l.xWrites, &l.colorWrites}) {
        w.writeU32(uint32_t(log->size()));
        for (const VicRegisterWrite& e : *log) {
            w.writeU32(e.raster);
            w.writeU32(e.cycle);
            w.writeU16(e.address);
            w.writeU8(e.oldValue);
            w.writeU8(e.newValue);
        }
    }
    // The number of mask logs isn't written. Reader and writer both take it from the container's
    // own size, so resizing maskWrites would change the file format.
    for (const auto& log : l.maskWrites) {
        w.writeU32(uint32_t(log.size()));
        for (const VicMaskWrite& e : log) {
            w.writeU32(e.raster);
            w.writeU32(e.cycle);
            w.writeU8(e.oldValue);
            w.writeU8(e.newValue);
        }
    }
    w.writeI32(l.modeChangeLine);
    w.writeI32(l.cselChangeLine);
    w.writeBool(c.borderClosedAtStart);
    w.writeByteVector(c.lineVertical);
    w.writeU16Vector(c.lineOpenX);
    w.writeU16Vector(c.lineCloseX);
}

// Version 8: the rest of the line in progress, a unit at a time.
bool readSpriteLine(StateReader& r, VicRuntimeChunk& c) {
    // Each sprite takes seven bytes here: the flags, three data bytes, and one each for shiftPos,
    // shiftStep and lastSelect.
    for (VicSprite& s : c.sprites) {
        uint8_t flags = 0;
        std::array<uint8_t, 3> data{};
        if (!(r.readU8(flags) && readBytes(r, data.data(), 3) && r.readU8(s.shiftPos) && r.readU8(s.shiftStep) &&
              r.readU8(s.lastSelect)))
            return false;
        // Bits 0 to 4 match the packing in writeSpriteLine. A flag byte of 0x0A, for example,
        // means slotDma and shifting.
        s.displayBefore = flags & 1;
        s.slotDma = flags & 2;
        s.shiftSpent = flags & 4;
        s.shifting = flags & 8;
        s.frozen = flags & 16;
        // The highest byte comes first, so the bytes 12, 34, 56 in hex give 0x123456. The casts
        // widen each byte before it is shifted.
        s.shiftData = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
    }
    return r.readU8(c.spritesStartedFirst) && r.readU8(c.spritesStartedLate) && r.readU8(c.lateStartCycle) &&
           r.readU8(c.flopsAtFirstStep) && r.readI32(c.d017WrittenAt) && r.readU8(c.d017Before) &&
           r.readU8(c.spriteDisplayCycle);
}

bool readCollisionLine(StateReader& r, VicRuntimeChunk& c) {
    for (auto& due : c.collisionsDue) {
        uint8_t count = 0;
        if (!r.readU8(count)) return false;
        // The count is checked before the list is resized. A full list of kHalfCycles entries is
        // allowed, whereas the half cycle inside an entry must stay below that number, since it
        // counts from zero.
        if (count > VicCollisions::kHalfCycles) return r.refuse("collisionsDue count", count);
        due.resize(count);
        for (auto& [half, sprites] : due) {
            if (!r.readU8(half) || !r.readU8(sprites)) return false;
            if (half >= VicCollisions::kHalfCycles) return r.refuse("collisionsDue half cycle", half);
        }
    }
    return r.readU8(c.foreseenKinds) && r.readBool(c.backgroundForeseen) && r.readU8(c.foreseenFirstCell) &&
           r.readU8(c.foreseenLastCell) && r.readI32(c.latchReadAt[0]) && r.readI32(c.latchReadAt[1]);
}

bool readBusLine(StateReader& r, VicRuntimeChunk& c) {
    uint8_t changes = 0;
    if (!r.readU16(c.lineStartBank) || !r.readU8(changes)) return false;
    // The list is held to the number of bank changes the bus keeps. The cycles and banks in it are
    // checked later by checkLine, once the standard is known.
    if (changes > VicBus::kBankChangesKept) return r.refuse("bankChanges count", changes);
    c.bankChanges.resize(changes);
    for (auto& [cycle, bank] : c.bankChanges)
        if (!r.readU8(cycle) || !r.readU16(bank)) return false;
    return r.readI32(c.watchFrom) && r.readI32(c.watchTo);
}

bool readLine(StateReader& r, VicRuntimeChunk& c) {
    uint8_t slot = 0;
    if (!(readSpriteLine(r, c) && readCollisionLine(r, c) && readBusLine(r, c) && r.readU8(slot) &&
          r.readU8(c.sequencerCode)))
        return false;
    // The slot is a signed value in an unsigned byte: -1 is written as 0xFF and the cast brings it
    // back to -1, which checkLine accepts.
    c.floatingColourSlot = int8_t(slot);
    // Tells checkRuntime that the line's fields came from the file and need checking.
    c.hasLine = true;
    return true;
}

void writeSpriteLine(StateWriter& w, const VicRuntimeChunk& c) {
    for (const VicSprite& s : c.sprites) {
        w.writeU8(uint8_t((s.displayBefore ? 1 : 0) | (s.slotDma ? 2 : 0) | (s.shiftSpent ? 4 : 0) |
                          (s.shifting ? 8 : 0) | (s.frozen ? 16 : 0)));
        // Only the low 24 bits of shiftData are stored, highest byte first, as readSpriteLine puts
        // them together again.
        const uint8_t data[3] = {uint8_t(s.shiftData >> 16), uint8_t(s.shiftData >> 8), uint8_t(s.shiftData)};
        w.writeBytes(data, 3);
        w.writeU8(s.shiftPos);
        w.writeU8(s.shiftStep);
        w.writeU8(s.lastSelect);
    }
    w.writeU8(c.spritesStartedFirst);
    w.writeU8(c.spritesStartedLate);
    w.writeU8(c.lateStartCycle);
    w.writeU8(c.flopsAtFirstStep);
    w.writeI32(c.d017WrittenAt);
    w.writeU8(c.d017Before);
    w.writeU8(c.spriteDisplayCycle);
}

void writeCollisionLine(StateWriter& w, const VicRuntimeChunk& c) {
    for (const auto& due : c.collisionsDue) {
        // The count has one byte in the file, and readCollisionLine refuses one above kHalfCycles.
        w.writeU8(uint8_t(due.size()));
        for (const auto& [half, sprites] : due) {
            w.writeU8(half);
            w.writeU8(sprites);
        }
    }
    w.writeU8(c.foreseenKinds);
    w.writeBool(c.backgroundForeseen);
    w.writeU8(c.foreseenFirstCell);
    w.writeU8(c.foreseenLastCell);
    w.writeI32(c.latchReadAt[0]);
    w.writeI32(c.latchReadAt[1]);
}

void writeBusLine(StateWriter& w, const VicRuntimeChunk& c) {
    w.writeU16(c.lineStartBank);
    w.writeU8(uint8_t(c.bankChanges.size()));
    for (const auto& [cycle, bank] : c.bankChanges) {
        w.writeU8(cycle);
        w.writeU16(bank);
    }
    w.writeI32(c.watchFrom);
    w.writeI32(c.watchTo);
}

// The order of the three parts and the two closing bytes is the one readLine expects.
void writeLine(StateWriter& w, const VicRuntimeChunk& c) {
    writeSpriteLine(w, c);
    writeCollisionLine(w, c);
    writeBusLine(w, c);
    w.writeU8(uint8_t(c.floatingColourSlot));
    w.writeU8(c.sequencerCode);
}

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------

// Every value of the chunks that the chip uses as an index, a count, a bound, an address or a cycle
// must lie where the chip itself can put it; anything else is a damaged or hostile file, refused
// with the field named (docs/save-states.md lists them). The chip's position and what it rebuilds
// at every line start are held to the chunk's own standard. The logs and the line's leftovers can
// outlive a change of standard within a frame, so those are held to the longest line and the
// longest frame of either standard.
int longestLine() { return std::max(VicTiming::pal().cyclesPerLine, VicTiming::ntsc().cyclesPerLine); }
int longestFrame() { return std::max(VicTiming::pal().lines, VicTiming::ntsc().lines); }

struct VicLimits {
    int cycles; // the chunk's standard
    int lines;
    // Stamps counted in cycles of the frame run from 0 to frameCycles - 1; the checks also let -1
    // through.
    int32_t frameCycles;
    int mostCycles; // either standard
    int mostLines;

    explicit VicLimits(const VicTiming& t)
        : cycles(t.cyclesPerLine),
          lines(t.lines),
          frameCycles(int32_t(t.cyclesPerFrame())),
          mostCycles(longestLine()),
          mostLines(longestFrame()) {}
};

constexpr uint16_t kRegistersFirst = 0xD000, kRegistersLast = 0xD02E; // $D02F-$D03F log no write
constexpr uint16_t kColoursFirst = 0xD020;
constexpr uint16_t kSpriteXHigh = 0xD010;
// The 40 cells of a row are numbered 0 to 39. Fields that count cells, or may stand just past the
// last one, are held to kMaxCell + 1 instead.
constexpr int kMaxCell = 39;
constexpr int kMaxVc = 0x3FF;        // VC and VCBASE count in ten bits
constexpr int kMaxRc = 7;
constexpr int kMaxBankAddress = 0x3FFF; // the chip's fourteen address lines
constexpr int kMaxSpriteCounter = 0x3F; // MC and MCBASE count in six bits
constexpr uint8_t kIdleAllLine = 99;   // displayFrom: no display state on the line
constexpr uint8_t kNoBadLineBa = 0xFF; // badLineBaFrom: no bad-line BA window

// Both ends are included. The 64-bit parameters let signed and unsigned fields share one test: -1
// stays below 0, and a large unsigned value doesn't turn negative.
bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }
// A bank starts at a multiple of 16 KB, so the low fourteen bits must be zero: 0x4000 passes,
// 0x4400 leaves 0x0400 and fails.
bool bankBase(uint16_t base) { return (base & kMaxBankAddress) == 0; }
// The X positions sit at the even addresses from $D000 to $D00E, with their ninth bits together in
// $D010. An odd address such as $D001 is a Y position and is refused.
bool spriteXRegister(uint16_t a) { return a == kSpriteXHigh || (a >= kRegistersFirst && a <= 0xD00E && a % 2 == 0); }
bool colourRegister(uint16_t a) { return a >= kColoursFirst && a <= kRegistersLast; }

// Where and when an entry was logged: a line of the frame, the cycle the write stands before.
template <typename Entry>
bool checkPlace(StateReader& r, const Entry& e, const std::string& log, const VicLimits& at) {
    // Raster and cycle are unsigned, so an upper bound is enough. The log's name is passed in so
    // that the refusal can say which log held the bad entry.
    if (e.raster >= uint32_t(at.mostLines)) return r.refuse(log + ".raster", e.raster);
    if (e.cycle >= uint32_t(at.mostCycles)) return r.refuse(log + ".cycle", e.cycle);
    return true;
}

// Goes through the logs in the order they were read and stops at the first bad value, so the
// refusal names the earliest one.
bool checkLogs(StateReader& r, const VicRuntimeChunk& c, const VicLimits& at) {
    const VicFrameLogs& l = c.logs;
    const std::pair<const std::vector<VicRegisterChange>*, const char*> changeLogs[] = {
        {&l.changes, "logs.changes"}, {&l.previousChanges, "logs.previousChanges"}};
    for (const auto& [log, name] : changeLogs)
        for (const VicRegisterChange& e : *log) {
            if (!checkPlace(r, e, name, at)) return false;
            // SpriteX is the highest kind accepted, so a kind added after it in the enum needs
            // this bound moved.
            if (e.kind > uint8_t(VicChangeKind::SpriteX)) return r.refuse(std::string(name) + ".kind", e.kind);
            if (!within(e.address, kRegistersFirst, kRegistersLast))
                return r.refuse(std::string(name) + ".address", e.address);
        }
    for (const VicRegisterWrite& e : l.xWrites) {
        if (!checkPlace(r, e, "logs.xWrites", at)) return false;
        if (!spriteXRegister(e.address)) return r.refuse("logs.xWrites.address", e.address);
    }
    for (const VicRegisterWrite& e : l.colorWrites) {
        if (!checkPlace(r, e, "logs.colorWrites", at)) return false;
        if (!colourRegister(e.address)) return r.refuse("logs.colorWrites.address", e.address);
    }
    for (const auto& log : l.maskWrites)
        for (const VicMaskWrite& e : log)
            if (!checkPlace(r, e, "logs.maskWrites", at)) return false;
    if (!within(l.modeChangeLine, -1, at.mostLines - 1)) return r.refuse("logs.modeChangeLine", l.modeChangeLine);
    if (!within(l.cselChangeLine, -1, at.mostLines - 1)) return r.refuse("logs.cselChangeLine", l.cselChangeLine);
    // The line tables need exactly one entry for each line of the chunk's own standard. Here the
    // longest frame won't do: a table from the other standard is refused even if it is longer.
    const size_t lines = size_t(at.lines);
    if (c.lineVertical.size() != lines) return r.refuse("lineVertical count", int64_t(c.lineVertical.size()));
    if (c.lineOpenX.size() != lines) return r.refuse("lineOpenX count", int64_t(c.lineOpenX.size()));
    if (c.lineCloseX.size() != lines) return r.refuse("lineCloseX count", int64_t(c.lineCloseX.size()));
    return true;
}

bool checkSprites(StateReader& r, const VicRuntimeChunk& c) {
    for (size_t i = 0; i < c.sprites.size(); ++i) {
        const VicSprite& s = c.sprites[i];
        // The index is there for the message, so that a bad counter in the third sprite is
        // reported as "sprites[2].mc".
        const std::string index = "[" + std::to_string(i) + "]", name = "sprites" + index + ".";
        if (c.spriteDataBase[i] > kMaxBankAddress) return r.refuse("spriteDataBase" + index, c.spriteDataBase[i]);
        if (s.mc > kMaxSpriteCounter) return r.refuse(name + "mc", s.mc);
        if (s.mcBase > kMaxSpriteCounter) return r.refuse(name + "mcBase", s.mcBase);
        if (s.dataBase > kMaxBankAddress) return r.refuse(name + "dataBase", s.dataBase);
        // Both fields are limited to 0 to 3, the range of two bits.
        if (s.shiftStep > 3) return r.refuse(name + "shiftStep", s.shiftStep);
        if (s.lastSelect > 3) return r.refuse(name + "lastSelect", s.lastSelect);
    }
    return true;
}

// What the line in progress left (version 8).
bool checkLine(StateReader& r, const VicRuntimeChunk& c, const VicLimits& at) {
    // lateStartCycle may be left over from a line of the other standard and gets the wider limit,
    // while spriteDisplayCycle below must fit the chunk's own line.
    if (c.lateStartCycle >= at.mostCycles) return r.refuse("lateStartCycle", c.lateStartCycle);
    if (!within(c.d017WrittenAt, -1, at.frameCycles - 1)) return r.refuse("d017WrittenAt", c.d017WrittenAt);
    if (c.spriteDisplayCycle >= at.cycles) return r.refuse("spriteDisplayCycle", c.spriteDisplayCycle);
    for (int32_t stamp : c.latchReadAt)
        if (!within(stamp, -1, at.frameCycles - 1)) return r.refuse("latchReadAt", stamp);
    if (c.foreseenFirstCell > kMaxCell) return r.refuse("foreseenFirstCell", c.foreseenFirstCell);
    if (c.foreseenLastCell > kMaxCell) return r.refuse("foreseenLastCell", c.foreseenLastCell);
    if (!bankBase(c.lineStartBank)) return r.refuse("lineStartBank", c.lineStartBank);
    for (const auto& [cycle, bank] : c.bankChanges) {
        if (cycle >= at.mostCycles) return r.refuse("bankChanges.cycle", cycle);
        if (!bankBase(bank)) return r.refuse("bankChanges.bank", bank);
    }
    if (!within(c.floatingColourSlot, -1, kMaxCell)) return r.refuse("floatingColourSlot", c.floatingColourSlot);
    return true;
}

bool checkRuntime(StateReader& r, const VicRuntimeChunk& c) {
    // This test has to come first, because the mode selects the limits for the rest: 1 is PAL, 0
    // is NTSC.
    if (c.videoMode > 1) return r.refuse("videoMode", c.videoMode);
    const VicLimits at(VicTiming::forMode(c.videoMode == 1 ? VideoMode::PAL : VideoMode::NTSC));
    if (!within(c.rasterCycle, 0, at.cycles - 1)) return r.refuse("rasterCycle", c.rasterCycle);
    if (c.vcBase > kMaxVc) return r.refuse("vcBase", c.vcBase);
    if (c.vmliBase > kMaxVc) return r.refuse("vmliBase", c.vmliBase);
    // 40 is allowed here, as the index stands one past the last cell when a whole row has been
    // fetched.
    if (c.vmliFetchIndex > kMaxCell + 1) return r.refuse("vmliFetchIndex", c.vmliFetchIndex);
    if (c.rc > kMaxRc) return r.refuse("rc", c.rc);
    if (!within(c.firstBadlineY, -1, at.mostLines - 1)) return r.refuse("firstBadlineY", c.firstBadlineY);
    if (!within(c.topOpen, -1, at.mostLines - 1)) return r.refuse("topOpen", c.topOpen);
    if (!within(c.bottomClose, -1, at.mostLines - 1)) return r.refuse("bottomClose", c.bottomClose);
    // The frame width itself is a valid position, one past the last pixel, so both ends of the
    // range pass.
    if (!within(c.leftBorderOpenX, 0, VicTiming::kFrameWidth)) return r.refuse("leftBorderOpenX", c.leftBorderOpenX);
    if (!within(c.rightBorderCloseX, 0, VicTiming::kFrameWidth))
        return r.refuse("rightBorderCloseX", c.rightBorderCloseX);
    if (!checkSprites(r, c)) return false;
    for (uint16_t base : c.lineBankBase)
        if (!bankBase(base)) return r.refuse("lineBankBase", base);
    // 99 lies outside the cycles of a line and is let through as a marker. badLineBaFrom below
    // does the same with 0xFF.
    if (c.displayFrom >= at.mostCycles && c.displayFrom != kIdleAllLine) return r.refuse("displayFrom", c.displayFrom);
    if (c.badLineBaFrom >= at.mostCycles && c.badLineBaFrom != kNoBadLineBa)
        return r.refuse("badLineBaFrom", c.badLineBaFrom);
    if (c.renderCellFrom > kMaxCell + 1) return r.refuse("renderCellFrom", c.renderCellFrom);
    if (c.renderVc > kMaxVc) return r.refuse("renderVc", c.renderVc);
    if (c.renderRc > kMaxRc) return r.refuse("renderRc", c.renderRc);
    if (c.keptCells > kMaxCell + 1) return r.refuse("keptCells", c.keptCells);
    // Logs are optional, so their checks depend on what readRuntimeFields found. The same holds
    // for the line in progress at the end.
    if (c.hasLogs && !checkLogs(r, c, at)) return false;
    if (!within(c.compareWrittenAt, -1, at.frameCycles - 1)) return r.refuse("compareWrittenAt", c.compareWrittenAt);
    // A raster compare value has nine bits, so 511 is the highest.
    if (c.compareBefore > 0x1FF) return r.refuse("compareBefore", c.compareBefore);
    return !c.hasLine || checkLine(r, c, at);
}

} // namespace

// Returns -1 for a chunk with another tag, which is left unentered, and 0 for a version that can't
// be read or isn't known. Otherwise the result is the version, and the reader stands at the first
// field after it.
int32_t openVicChunk(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("VIC0") && !header.tagIs("VICX")) return -1;
    reader.enterChunk(header);
    uint32_t version = 0;
    return reader.readU32(version) && version >= 1 && version <= kVicChunkVersion ? int32_t(version) : 0;
}

// The raster line is held to the longest frame here; the "VICX" that follows holds it to its own.
bool readVicRegisterChunk(StateReader& r, VicRegisterChunk& c) {
    // X and Y alternate, sprite by sprite: X0, Y0, X1, Y1 and so on.
    for (int i = 0; i < 8; ++i)
        if (!r.readU8(c.spriteX[size_t(i)]) || !r.readU8(c.spriteY[size_t(i)])) return false;
    if (!(r.readU8(c.d010) && r.readU8(c.d015) && r.readU8(c.d017) && r.readU8(c.d01b) && r.readU8(c.d01c) &&
          r.readU8(c.d01d) && r.readU8(c.d011) && r.readU8(c.d016) && r.readU8(c.d018) &&
          readBytes(r, c.colors.data(), 15) && r.readU16(c.rasterLine) && r.readU8(c.irqPending) &&
          r.readU8(c.irqEnable) && r.readU16(c.rasterCompare) && r.readU8(c.d013) && r.readU8(c.d014) &&
          r.readU8(c.d01e) && r.readU8(c.d01f)))
        return false;
    // The video mode is stored in the other chunk, so the chunk's own line count isn't known at
    // this point.
    if (c.rasterLine >= longestFrame()) return r.refuse("rasterLine", c.rasterLine);
    if (c.rasterCompare > 0x1FF) return r.refuse("rasterCompare", c.rasterCompare);
    return true;
}

namespace {

// Versions build on each other: each test below returns as soon as the fields of that version are
// used up, and a later version reads on. Fields past that point are left as the caller passed
// them, except where an older file gets derived values.
bool readRuntimeFields(StateReader& r, VicRuntimeChunk& c, uint32_t version) {
    if (!r.readU8(c.videoMode) || !r.readI32(c.rasterCycle)) return false;
    for (auto& base : c.spriteDataBase)
        if (!r.readU16(base)) return false;
    if (!readBytes(r, c.matrixLine.codes.data(), 40) || !readBytes(r, c.matrixLine.colors.data(), 40)) return false;
    if (!(r.readBool(c.denSeenOn30) && r.readI32(c.firstBadlineY) && r.readBool(c.aecHigh) && r.readU16(c.vcBase) &&
          r.readU16(c.vmliBase) && r.readU8(c.vmliFetchIndex) && r.readU8(c.rc) && r.readBool(c.displayEnabled) &&
          r.readBool(c.displayEnabledNext) && r.readBool(c.badLine) && r.readBool(c.badLineSampled) &&
          r.readBool(c.verticalBorder) && r.readBool(c.leftBorder) && r.readBool(c.rightBorder) &&
          r.readI32(c.leftBorderOpenX) && r.readI32(c.rightBorderCloseX) && r.readI32(c.topOpen) &&
          r.readI32(c.bottomClose) && r.readBool(c.baOut) && r.readBool(c.aecOut) && r.readU8(c.busValue) &&
          r.readBool(c.rasterIrqSampled)))
        return false;
    for (auto& s : c.sprites)
        if (!readSprite(r, s)) return false;
    if (!(r.readByteVector(c.lineD011) && r.readByteVector(c.lineD016) && r.readByteVector(c.lineD018) &&
          r.readU16Vector(c.lineBankBase) && r.readBool(c.frameReady)))
        return false;
    // Fetch-sequence flags follow the documented fields; files without them start with none.
    for (auto& s : c.sprites) {
        uint8_t flags = 0;
        if (!r.readU8(flags)) {
            // Running out of data here is not an error. The flags are cleared for the whole set,
            // including sprites already read, so that no mixture of stored and missing flags
            // remains.
            for (auto& t : c.sprites) t.sequenceActive = t.rowPending = false;
            break;
        }
        s.sequenceActive = flags & 1;
        s.rowPending = flags & 2;
    }
    if (version < 2) {
        // Older files knew no display flag: a sprite with DMA running or a row to show was displaying.
        for (auto& s : c.sprites) {
            // Must follow the loop above, which settles rowPending one way or the other.
            s.display = s.dma || s.rowDataLatched || s.rowPending;
            s.expandFlop = true;
        }
    } else {
        for (auto& s : c.sprites) {
            uint8_t flags = 0;
            if (!r.readU8(flags)) return false;
            s.display = flags & 1;
            s.expandFlop = flags & 2;
        }
    }
    if (version < 3) {
        // The line runs on as its display state says.
        c.displayFrom = c.displayEnabled ? 0 : 99;
        c.renderCellFrom = c.displayEnabled ? 0 : 40;
        // The row counters for drawing start from the fetch counters, which were read above.
        c.renderVc = c.vmliBase;
        c.renderRc = c.rc;
        return true;
    }
    if (!(r.readU8(c.displayFrom) && r.readU8(c.badLineBaFrom) && r.readU8(c.renderCellFrom) &&
          r.readU16(c.renderVc) && r.readU8(c.renderRc)))
        return false;
    if (version < 4) return true; // the loader derives the light pen's latch from its interrupt flag
    uint8_t lightPen = 0;
    if (!r.readU8(lightPen)) return false;
    // Lets the loader tell stored light pen state from state it has to derive.
    c.lightPenStored = true;
    c.lightPenLow = lightPen & 1;
    c.lightPenLatched = lightPen & 2;
    if (version < 5) return true; // nothing kept: the line is drawn from RAM
    if (!(r.readU8(c.keptCells) && readBytes(r, c.keptPatterns.data(), 40) && r.readU8(c.keptIdleSprites) &&
          readBytes(r, c.keptSpriteIdle.data(), 8)))
        return false;
    if (version < 6) return true; // the logs and the border's lines stay as the machine has them
    if (!readLogs(r, c)) return false;
    if (version < 7) return true;
    if (!r.readI32(c.compareWrittenAt) || !r.readU16(c.compareBefore)) return false;
    if (version < 8) return true; // the line goes on from what the fields above rebuild
    if (!readLine(r, c)) return false;
    if (version < 9) return true; // the condition is evaluated anew
    // Marks the condition as coming from the file. If the read below fails, the whole chunk fails
    // with it, so the mark does no harm.
    c.hasLiveBadLine = true;
    return r.readBool(c.liveBadLine);
}

} // namespace

// The check runs only after a complete read. When the result is false, the structure may be partly
// filled or hold values out of range, so the caller must not load it into the chip.
bool readVicRuntimeChunk(StateReader& r, VicRuntimeChunk& c, uint32_t version) {
    return readRuntimeFields(r, c, version) && checkRuntime(r, c);
}

void writeVicRegisterChunk(StateWriter& w, const VicRegisterChunk& c) {
    w.beginChunk("VIC0");
    w.writeU32(kVicChunkVersion);
    for (int i = 0; i < 8; ++i) {
        w.writeU8(c.spriteX[size_t(i)]);
        w.writeU8(c.spriteY[size_t(i)]);
    }
    w.writeU8(c.d010);
    w.writeU8(c.d015);
    w.writeU8(c.d017);
    w.writeU8(c.d01b);
    w.writeU8(c.d01c);
    w.writeU8(c.d01d);
    // Bit 7 of $D011 belongs to the raster position and isn't part of the stored control bits. A
    // value of 0x9B is saved as 0x1B; the compare line, with its ninth bit, has its own 16-bit
    // field below.
    w.writeU8(c.d011 & 0x7F);
    w.writeU8(c.d016);
    w.writeU8(c.d018);
    // Fifteen colour registers, $D020 to $D02E.
    w.writeBytes(c.colors.data(), 15);
    w.writeU16(c.rasterLine);
    w.writeU8(c.irqPending);
    w.writeU8(c.irqEnable);
    w.writeU16(c.rasterCompare);
    w.writeU8(c.d013);
    w.writeU8(c.d014);
    w.writeU8(c.d01e);
    w.writeU8(c.d01f);
    w.endChunk();
}

// Writes each group of fields without looking at hasLogs, hasLine or the other marks, which matter
// to loading alone. The structure must therefore be completely filled beforehand.
void writeVicRuntimeChunk(StateWriter& w, const VicRuntimeChunk& c) {
    w.beginChunk("VICX");
    w.writeU32(kVicChunkVersion);
    w.writeU8(c.videoMode);
    w.writeI32(c.rasterCycle);
    for (uint16_t base : c.spriteDataBase) w.writeU16(base);
    w.writeBytes(c.matrixLine.codes.data(), 40);
    w.writeBytes(c.matrixLine.colors.data(), 40);
    w.writeBool(c.denSeenOn30);
    w.writeI32(c.firstBadlineY);
    w.writeBool(c.aecHigh);
    w.writeU16(c.vcBase);
    w.writeU16(c.vmliBase);
    w.writeU8(c.vmliFetchIndex);
    w.writeU8(c.rc);
    w.writeBool(c.displayEnabled);
    w.writeBool(c.displayEnabledNext);
    w.writeBool(c.badLine);
    w.writeBool(c.badLineSampled);
    w.writeBool(c.verticalBorder);
    w.writeBool(c.leftBorder);
    w.writeBool(c.rightBorder);
    w.writeI32(c.leftBorderOpenX);
    w.writeI32(c.rightBorderCloseX);
    w.writeI32(c.topOpen);
    w.writeI32(c.bottomClose);
    w.writeBool(c.baOut);
    w.writeBool(c.aecOut);
    w.writeU8(c.busValue);
    w.writeBool(c.rasterIrqSampled);
    for (const auto& s : c.sprites) writeSprite(w, s);
    w.writeByteVector(c.lineD011);
    w.writeByteVector(c.lineD016);
    w.writeByteVector(c.lineD018);
    w.writeU16Vector(c.lineBankBase);
    w.writeBool(c.frameReady);
    // The two flag bytes of a sprite are not side by side: one pass writes the sequence flags for
    // the whole set, and a second writes the display flags, which came with version 2. Merging the
    // loops would break the format.
    for (const auto& s : c.sprites) w.writeU8(uint8_t((s.sequenceActive ? 1 : 0) | (s.rowPending ? 2 : 0)));
    for (const auto& s : c.sprites) w.writeU8(uint8_t((s.display ? 1 : 0) | (s.expandFlop ? 2 : 0)));
    w.writeU8(c.displayFrom);
    w.writeU8(c.badLineBaFrom);
    w.writeU8(c.renderCellFrom);
    w.writeU16(c.renderVc);
    w.writeU8(c.renderRc);
    // Bit 0 is the pen's level and bit 1 its latch, so a low, latched pen is saved as 3.
    w.writeU8(uint8_t((c.lightPenLow ? 1 : 0) | (c.lightPenLatched ? 2 : 0)));
    w.writeU8(c.keptCells);
    w.writeBytes(c.keptPatterns.data(), 40);
    w.writeU8(c.keptIdleSprites);
    w.writeBytes(c.keptSpriteIdle.data(), 8);
    writeLogs(w, c);
    w.writeI32(c.compareWrittenAt);
    w.writeU16(c.compareBefore);
    writeLine(w, c);
    // The last field of the newest version. readRuntimeFields reads it last as well, after the
    // line in progress.
    w.writeBool(c.liveBadLine);
    w.endChunk();
}
