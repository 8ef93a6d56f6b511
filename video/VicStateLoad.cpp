// Loading the "VIC0"/"VICX" chunks and switching the video standard.
#include "video/Vic.h"

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "video/VicBankSource.h"
#include "video/VicStateChunks.h"
#include "video/VicStateLoader.h"

// The frame's fetch state belongs to the old standard's line timing, so it starts over.
void Vic::setVideoMode(VideoMode mode) {
    matrix.restartFetch();
    VicStateLoader(*this).switchStandard(mode);
}

// A "VICX" chunk brings its own standard: the chip switches to it.
bool Vic::loadState(const ChunkHeader& header, StateReader& reader) {
    const int32_t version = openVicChunk(header, reader);
    if (version < 0) return false;
    VicStateLoader loader(*this);
    bool ok = version > 0;
    if (ok && header.tagIs("VIC0")) {
        VicRegisterChunk c;
        ok = readVicRegisterChunk(reader, c);
        if (ok) {
            c.d018 &= 0xFE;
            c.irqPending &= 0x0F;
            c.irqEnable &= 0x0F;
            loader.adoptRegisters(c);
        }
    } else if (ok) {
        VicRuntimeChunk c;
        ok = readVicRuntimeChunk(reader, c, uint32_t(version));
        if (ok) {
            const VideoMode mode = c.videoMode == 1 ? VideoMode::PAL : VideoMode::NTSC;
            if (mode != videoMode) applyTiming(mode, true);
            ok = loader.lineFits() || reader.refuse("VIC0 rasterLine", loadedLine_);
        }
        if (ok) {
            loader.adoptRuntime(c);
            const size_t lines = timing->lines;
            if (c.hasLogs) {
                registerLog.adoptLogs(c.logs);
                border.loadLines(c, lines);
            }
            registerLog.adoptLatches(c.lineD011, c.lineD016, c.lineD018);
            registerLog.fitLatches(lines, registers.d011, registers.d016, registers.d018);
            registerLog.maskLatches();
            bus.adoptLoaded(c);
            bus.fitLoaded(lines, vicBankOf(bankSource));
        }
    }

    if (!ok) {
        reader.leaveChunk(header);
        return false;
    }

    // Rebuild what the file does not carry. Registers alone leave the line in progress as the chip has
    // it: the "VICX" that follows them brings its own.
    if (header.tagIs("VIC0"))
        refreshLiveBadLine();
    else
        loader.settle();
    // The processor continues with the bus lines it saw when the state was saved.
    if (cpu) {
        cpu->baHigh = baOut;
        cpu->aecHigh = aecOut;
    }
    interrupts.driveLine(irqLine, kIrqSource);
    loader.updatePointers();
    reader.leaveChunk(header);
    return true;
}
