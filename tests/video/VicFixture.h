#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/Memory.h"
#include "cpu/IRQLine.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/IO.h"
#include "video/Vic.h"
#include "video/VicBusRecord.h"
#include "video/VicStateChunks.h"

// The cycles of one line in which BA or AEC was low.
struct LineBus {
    std::set<int> baLow;
    std::set<int> aecLow;
};

// A reset VIC wired to real memory and an interrupt line, positioned by whole cycles.
struct VicRig {
    explicit VicRig(VideoMode mode = VideoMode::PAL) : vic(mode) {
        vic.memory = &memory.vicView;
        vic.irqLine = &irq;
        memory.vic = &vic;
        vic.reset();
    }

    int lines() const { return vic.timing->lines; }
    int cyclesPerLine() const { return vic.timing->cyclesPerLine; }

    // Runs until the chip stands before cycle `cycle` of `line` (that cycle not yet run).
    void runTo(int line, int cycle) {
        int guard = lines() * cyclesPerLine() * 2;
        while (!(vic.rasterLine == line && vic.rasterCycle == cycle) && guard-- > 0) vic.tick(1);
        ASSERT_GT(guard, 0) << "position " << line << "," << cycle << " never reached";
    }

    // Runs every cycle of `line` and records which cycles had BA or AEC low.
    LineBus recordLine(int line) {
        runTo(line, 0);
        LineBus bus;
        for (int c = 0; c < cyclesPerLine(); ++c) {
            vic.tick(1);
            if (!vic.baOut) bus.baLow.insert(c);
            if (!vic.aecOut) bus.aecLow.insert(c);
        }
        return bus;
    }

    Memory memory;
    IRQLine irq;
    Vic vic;
};

// The rig drawing into a headless IO.
struct VicPixelRig : VicRig {
    explicit VicPixelRig(VideoMode mode = VideoMode::PAL) : VicRig(mode), io(IO::Headless{}) { vic.frameSink = &io; }

    // Colour index at frame pixel x of raster line `line` (the line must have been drawn).
    int pixel(int x, int line) const {
        const uint32_t value = io.backPixels()[size_t(line - 19) * 384 + size_t(x)];
        for (int i = 0; i < 16; ++i)
            if (io.palette[size_t(i)] == value) return i;
        return -1;
    }
    // Runs until `line` has been drawn.
    void draw(int line) { runTo((line + 1) % lines(), 0); }

    IO io;
};

// The chip's chunks as a save-state file.
inline std::vector<uint8_t> saveBytes(const Vic& vic) {
    StateWriter writer(1);
    writer.beginFile();
    vic.saveState(writer);
    return writer.buffer();
}

// The chip's chunks as a save-state file with `edit` applied to their fields first: what another
// program, or a damaged file, could hold.
inline std::vector<uint8_t> editedSaveBytes(const Vic& vic,
                                            const std::function<void(VicRegisterChunk&, VicRuntimeChunk&)>& edit) {
    StateReader reader;
    reader.loadBuffer(saveBytes(vic));
    VicRegisterChunk registers;
    VicRuntimeChunk runtime;
    if (!reader.readHeader()) return {};
    ChunkHeader header;
    while (reader.nextChunk(header)) {
        const int32_t version = openVicChunk(header, reader);
        if (header.tagIs("VIC0")) readVicRegisterChunk(reader, registers);
        else readVicRuntimeChunk(reader, runtime, uint32_t(version));
        reader.leaveChunk(header);
    }
    edit(registers, runtime);
    StateWriter writer(1);
    writer.beginFile();
    writeVicRegisterChunk(writer, registers);
    writeVicRuntimeChunk(writer, runtime);
    return writer.buffer();
}

// Loads every chunk of a saved buffer; false when any load fails.
inline bool loadBytes(Vic& vic, std::vector<uint8_t> bytes) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    if (!reader.readHeader()) return false;
    ChunkHeader header;
    bool ok = true;
    while (reader.nextChunk(header)) ok = vic.loadState(header, reader) && ok;
    return ok && !reader.truncated();
}

// Offers a saved buffer's runtime chunk ("VICX") alone to the chip, its register chunk skipped: whether
// the chip took it, and the reader's refusal when it did not.
struct RuntimeChunkLoad {
    bool accepted = false;
    std::string refusal;
};
inline RuntimeChunkLoad loadRuntimeChunk(Vic& vic, std::vector<uint8_t> bytes) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    ChunkHeader header;
    if (!reader.readHeader() || !reader.nextChunk(header)) {
        ADD_FAILURE() << "no register chunk";
        return {};
    }
    reader.skipChunk(header);
    if (!reader.nextChunk(header)) {
        ADD_FAILURE() << "no runtime chunk";
        return {};
    }
    const bool accepted = vic.loadState(header, reader);
    return {accepted, reader.refusal()};
}

// A chip that has run a little is offered `source`'s runtime chunk with `edit` applied: it refuses the
// chunk with a refusal that holds `named`, and stays as it was.
inline void expectEditedRuntimeChunkRefused(const Vic& source, const std::function<void(VicRuntimeChunk&)>& edit,
                                            const std::string& named) {
    VicRig target;
    target.runTo(20, 5);
    const std::vector<uint8_t> before = saveBytes(target.vic);
    const RuntimeChunkLoad load =
        loadRuntimeChunk(target.vic, editedSaveBytes(source, [&](VicRegisterChunk&, VicRuntimeChunk& r) { edit(r); }));
    EXPECT_FALSE(load.accepted);
    EXPECT_NE(load.refusal.find(named), std::string::npos) << load.refusal;
    EXPECT_EQ(saveBytes(target.vic), before);
}

// Bitmap mode, all sprites on (expanded, multicolour, some priority) and a raster interrupt, run
// into the middle of a frame so the fetch and sprite machinery is busy.
struct VicFuzzRig {
    VicFuzzRig() {
        for (unsigned i = 0; i < 8; ++i) {
            rig.vic.writeRegister(0xD000 + 2 * i, uint8_t(30 + 37 * i));
            rig.vic.writeRegister(0xD001 + 2 * i, uint8_t(60 + 9 * i));
            rig.vic.writeRegister(0xD027 + i, uint8_t(i + 1));
            rig.memory.ram[0x07F8 + i] = uint8_t(0x80 + i);
        }
        for (uint16_t a = 0x2000; a < 0x2400; ++a) rig.memory.ram[a] = uint8_t(a * 7);
        rig.vic.writeRegister(0xD010, 0x81);
        rig.vic.writeRegister(0xD015, 0xFF);
        rig.vic.writeRegister(0xD017, 0x0F);
        rig.vic.writeRegister(0xD01D, 0x33);
        rig.vic.writeRegister(0xD01C, 0x55);
        rig.vic.writeRegister(0xD01B, 0x0C);
        rig.vic.writeRegister(0xD011, 0x3B);
        rig.vic.writeRegister(0xD016, 0x18);
        rig.vic.writeRegister(0xD012, 0x80);
        rig.vic.writeRegister(0xD01A, 0x0F);
        rig.vic.tick(100 * rig.cyclesPerLine() + 17);
    }
    void save(StateWriter& w) const { rig.vic.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return rig.vic.loadState(h, r); }
    void exercise() {
        rig.vic.tick(rig.lines() * rig.cyclesPerLine() + 11);
        for (unsigned reg = 0xD000; reg < 0xD040; ++reg) (void)rig.vic.readRegister(reg);
    }

    VicRig rig;
};
