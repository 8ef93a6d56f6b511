#pragma once

// The payloads of the "VIC0" and "VICX" save-state chunks as read from a file, before anything is
// applied to the chip. Both loaders of the chip read them through these records.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "video/VicMatrix.h"
#include "video/VicSpriteUnit.h"
#include "video/VicRegisterLog.h"

class StateReader;
class StateWriter;
struct ChunkHeader;

// Version 2 appends each sprite's display flag and Y-expansion flip-flop to "VICX"; version 3 the
// line's display-state start, bad-line BA start and the renderer's cell, VC and RC; version 4 the
// light-pen input level and whether the latch took this frame's trigger; version 5 the bytes the
// line's cells and sprite slots fetched before a write into RAM, which the line is drawn with;
// version 6 the frame's register write logs (a line is drawn after its last cycle from them), the
// border's per-line fields and the main border flip-flop as the next line starts with it; version 7 the
// raster compare's last target write (its frame cycle and the target before it), which the compare
// of a line starting in that frame cycle still sees; version 8 the rest of the line in progress (the
// sprite sequencers as the line started, what the slots and DMA checks of the line left, the
// collisions its look-ahead scheduled, the bank changes and watched span of RAM, a c-access's colour
// still to come, the c-data the graphics sequencer holds), so a chip saved at any cycle goes on as it was;
// version 9 the bad-line condition as the chip last evaluated it, which a state saved before a line's
// first cycle has not yet evaluated for that line.
constexpr uint32_t kVicChunkVersion = 9;

// "VIC0" payload after the version.
struct VicRegisterChunk {
    std::array<uint8_t, 8> spriteX{}, spriteY{};
    uint8_t d010 = 0, d015 = 0, d017 = 0, d01b = 0, d01c = 0, d01d = 0, d011 = 0, d016 = 0, d018 = 0;
    std::array<uint8_t, 15> colors{};
    uint16_t rasterLine = 0;
    uint8_t irqPending = 0, irqEnable = 0;
    uint16_t rasterCompare = 0;
    uint8_t d013 = 0, d014 = 0, d01e = 0, d01f = 0;
};

// "VICX" payload after the version.
struct VicRuntimeChunk {
    uint8_t videoMode = 0;
    int32_t rasterCycle = 0;
    std::array<uint16_t, 8> spriteDataBase{};
    VicVideoMatrixLine matrixLine;
    bool denSeenOn30 = false;
    int32_t firstBadlineY = -1;
    bool aecHigh = true;
    uint16_t vcBase = 0, vmliBase = 0;
    uint8_t vmliFetchIndex = 0, rc = 0;
    bool displayEnabled = false, displayEnabledNext = false, badLine = false, badLineSampled = false;
    bool verticalBorder = true, leftBorder = false, rightBorder = false;
    int32_t leftBorderOpenX = 31, rightBorderCloseX = 351, topOpen = -1, bottomClose = -1;
    bool baOut = true, aecOut = true;
    uint8_t busValue = 0xFF;
    bool rasterIrqSampled = false;
    std::array<VicSprite, 8> sprites{};
    std::vector<uint8_t> lineD011, lineD016, lineD018;
    std::vector<uint16_t> lineBankBase;
    bool frameReady = false;
    uint8_t displayFrom = 99, badLineBaFrom = 0xFF, renderCellFrom = 40, renderRc = 0;
    uint16_t renderVc = 0;
    bool lightPenStored = false, lightPenLow = false, lightPenLatched = false;
    uint8_t keptCells = 0, keptIdleSprites = 0;
    std::array<uint8_t, 40> keptPatterns{};
    std::array<uint8_t, 8> keptSpriteIdle{};
    // Version 6 (`hasLogs` false for an older chunk: the machine keeps the logs and fields it has).
    bool hasLogs = false;
    VicFrameLogs logs;
    bool borderClosedAtStart = true;
    std::vector<uint8_t> lineVertical;
    std::vector<uint16_t> lineOpenX, lineCloseX;
    // Version 7 (an older chunk: no write kept, as after a power-on).
    int32_t compareWrittenAt = -1;
    uint16_t compareBefore = 0x1FF;
    // Version 8 (`hasLine` false for an older chunk: the line goes on from what the fields above
    // rebuild). Each sprite's sequencer fields are in `sprites`.
    bool hasLine = false;
    uint8_t spritesStartedFirst = 0, spritesStartedLate = 0, lateStartCycle = 0, flopsAtFirstStep = 0xFF;
    int32_t d017WrittenAt = -1;
    uint8_t d017Before = 0;
    uint8_t spriteDisplayCycle = 0;
    // Per kind (sprite-sprite, sprite-background): the half cycles with collisions due and their sprites.
    std::array<std::vector<std::pair<uint8_t, uint8_t>>, 2> collisionsDue;
    uint8_t foreseenKinds = 0;
    bool backgroundForeseen = false;
    uint8_t foreseenFirstCell = 0, foreseenLastCell = 39;
    std::array<int32_t, 2> latchReadAt{-1, -1};
    uint16_t lineStartBank = 0;
    std::vector<std::pair<uint8_t, uint16_t>> bankChanges; // the cycle whose fetches see it first, the bank
    int32_t watchFrom = 0x10000, watchTo = -1;
    int8_t floatingColourSlot = -1;
    uint8_t sequencerCode = 0;
    // Version 9 (`hasLiveBadLine` false for an older chunk: the load evaluates the condition anew).
    bool hasLiveBadLine = false;
    bool liveBadLine = false;
};

// Enters a "VIC0" or "VICX" chunk and reads its version: the version when this program reads it, 0
// when the chunk is cut short or of another version, -1 (nothing entered) for any other tag.
int32_t openVicChunk(const ChunkHeader& header, StateReader& reader);

// Each reads its payload after the version; false on a short read.
bool readVicRegisterChunk(StateReader& reader, VicRegisterChunk& chunk);
bool readVicRuntimeChunk(StateReader& reader, VicRuntimeChunk& chunk, uint32_t version);
// Each writes its chunk whole (tag, this program's version, payload), the fields in the order the
// readers take them.
void writeVicRegisterChunk(StateWriter& writer, const VicRegisterChunk& chunk);
void writeVicRuntimeChunk(StateWriter& writer, const VicRuntimeChunk& chunk);
