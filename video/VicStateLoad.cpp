// Loading the "VIC0"/"VICX" chunks and switching the video standard.
#include <algorithm>

#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "video/Vic.h"
#include "video/VicStateChunks.h"

// The frame's fetch state belongs to the old standard's line timing, so it starts over.
void Vic::setVideoMode(VideoMode mode) {
    vmliFetchIndex = 0;
    videoMatrixLine = VicVideoMatrixLine{};
    matrixLatch = VicMatrixLatch{};
    displayEnabled = displayEnabledNext = badLine = badLineSampled = false;
    switchStandard(mode);
}

// A "VICX" chunk brings its own standard: the chip switches to it.
bool Vic::loadState(const ChunkHeader& header, StateReader& reader) {
    const int32_t version = openVicChunk(header, reader);
    if (version < 0) return false;
    bool ok = version > 0;
    if (ok && header.tagIs("VIC0")) {
        ok = readRegisters(reader);
        if (ok) {
            d018 &= 0xFE;
            irqPending &= 0x0F;
            irqEnable &= 0x0F;
        }
    } else if (ok) {
        VicRuntimeChunk c;
        ok = readVicRuntimeChunk(reader, c, uint32_t(version)) && c.videoMode <= 1;
        if (ok) {
            const VideoMode mode = c.videoMode == 1 ? VideoMode::PAL : VideoMode::NTSC;
            if (mode != videoMode) applyTiming(mode);
            adoptRuntimeChunk(c);
            const size_t lines = timing->lines;
            auto adopt = [&](auto& table, auto& loaded, auto fill) {
                if (loaded.size() == lines)
                    table.swap(loaded);
                else
                    table.assign(lines, fill);
            };
            adopt(lineD011, c.lineD011, uint8_t(d011));
            adopt(lineD016, c.lineD016, uint8_t(d016));
            adopt(lineD018, c.lineD018, uint8_t(d018));
            adopt(lineBankBase, c.lineBankBase, bankBase());
            for (auto& v : lineD011) v &= 0x7F;
            for (auto& v : lineD018) v &= 0xFE;
            for (auto& v : lineBankBase) v &= 0xC000;
        }
    }

    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }

    // Rebuild what the file does not carry.
    settleLoadedState();
    busSlot = busCycleInfo(rasterLine, rasterCycle);
    currentMode = graphicsModeOf(lineD011[rasterLine], lineD016[rasterLine]);
    // The processor continues with the bus lines it saw when the state was saved.
    if (cpu) {
        cpu->baHigh = baOut;
        cpu->aecHigh = aecOut;
    }
    updateIrqLine();
    updateMemoryPointers(rasterLine);
    reader.leaveChunk(header);
    return true;
}
