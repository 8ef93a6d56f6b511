// A save state from a stranger: a value the machine would use as an index, count, bound, address or
// cycle, set out of range in a real save, makes the load refuse the whole file with a message naming
// the chunk and the field, and the running machine stays exactly as it was. In both programs; the
// chips' chunks whose layout differs between them (the CIAs') have rows of each program's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cpu/MicroOpPrograms.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "sound/Envelope.h"
#include "sound/Oscillator.h"
#include "tests/machine/StateTestSupport.h"
#include "video/Vic.h"
#include "video/VicStateChunks.h"

namespace {

using Edit = std::function<void(StateFile&)>;

std::vector<uint8_t>& payloadOf(StateFile& file, const char* tag) {
    const int index = file.indexOf(tag);
    EXPECT_GE(index, 0) << tag;
    return file.chunks[size_t(index < 0 ? 0 : index)].payload;
}

// `value`, little-endian in `bytes` bytes, at `offset` of the payload of chunk `tag`.
Edit patched(const char* tag, size_t offset, uint32_t value, size_t bytes = 1) {
    return [=](StateFile& file) {
        std::vector<uint8_t>& payload = payloadOf(file, tag);
        ASSERT_LE(offset + bytes, payload.size()) << tag;
        for (size_t i = 0; i < bytes; ++i) payload[offset + i] = uint8_t(value >> (8 * i));
    };
}

// The same from the payload's end (`fromEnd` bytes before it).
Edit patchedFromEnd(const char* tag, size_t fromEnd, uint32_t value, size_t bytes) {
    return [=](StateFile& file) {
        std::vector<uint8_t>& payload = payloadOf(file, tag);
        ASSERT_LE(fromEnd, payload.size()) << tag;
        for (size_t i = 0; i < bytes; ++i) payload[payload.size() - fromEnd + i] = uint8_t(value >> (8 * i));
    };
}

// The "VIC0" and "VICX" payloads of `file` taken apart into their records, changed by `edit` and
// written again.
void editVic(StateFile& file, const std::function<void(VicRegisterChunk&, VicRuntimeChunk&)>& edit) {
    std::vector<uint8_t>& registerPayload = payloadOf(file, "VIC0");
    std::vector<uint8_t>& runtimePayload = payloadOf(file, "VICX");
    VicRegisterChunk registers;
    VicRuntimeChunk runtime;
    uint32_t version = 0;
    StateReader reader;
    reader.loadBuffer(registerPayload);
    ASSERT_TRUE(reader.readU32(version) && readVicRegisterChunk(reader, registers));
    reader.loadBuffer(runtimePayload);
    ASSERT_TRUE(reader.readU32(version) && readVicRuntimeChunk(reader, runtime, version)) << reader.refusal();
    edit(registers, runtime);
    StateWriter writer;
    writeVicRegisterChunk(writer, registers);
    registerPayload.assign(writer.buffer().begin() + 8, writer.buffer().end());
    writer.clear();
    writeVicRuntimeChunk(writer, runtime);
    runtimePayload.assign(writer.buffer().begin() + 8, writer.buffer().end());
}

// `set` on the last entry of a log (the line in progress wrote it); a log left empty fails the row.
template <typename Entry, typename Set>
void onLast(std::vector<Entry>& log, Set&& set) {
    ASSERT_FALSE(log.empty());
    set(log.back());
}

Edit vicx(std::function<void(VicRuntimeChunk&)> edit) {
    return [edit](StateFile& file) { editVic(file, [&](VicRegisterChunk&, VicRuntimeChunk& c) { edit(c); }); };
}

Edit vic0(std::function<void(VicRegisterChunk&)> edit) {
    return [edit](StateFile& file) { editVic(file, [&](VicRegisterChunk& c, VicRuntimeChunk&) { edit(c); }); };
}

// Runs the machine on cycle by cycle until the chip stands before `cycle` of `line`.
void runToBeam(BootedMachine& machine, int line, int cycle) {
    const Vic& vic = *machine.parts().vic;
    for (int guard = 0; guard < 2 * 312 * 65 && !(vic.rasterLine == line && vic.rasterCycle == cycle); ++guard)
        ASSERT_TRUE(machine.session->runFramePart(1, true));
}

// All eight sprites on over the lines from 100, then the machine is run into the next frame, to
// `cycle` of line 110, and a write of every register the chip logs is made there: each log of the
// "VICX" chunk holds entries of the line in progress (and the frame before holds the sprites' writes).
void busyVic(BootedMachine& machine, int cycle) {
    Vic& vic = *machine.parts().vic;
    vic.writeRegister(0xD015, 0xFF);
    vic.writeRegister(0xD01C, 0x0F);
    vic.writeRegister(0xD01D, 0xF0);
    for (unsigned i = 0; i < 8; ++i) {
        vic.writeRegister(0xD000 + 2 * i, uint8_t(30 + 25 * i));
        vic.writeRegister(0xD001 + 2 * i, 100);
    }
    runToBeam(machine, 0, 5);
    runToBeam(machine, 110, cycle);
    for (const auto& [address, value] : std::vector<std::pair<unsigned, uint8_t>>{
             {0xD000, 40}, {0xD010, 0x01}, {0xD020, 2}, {0xD021, 5}, {0xD011, 0x3B}, {0xD016, 0x18},
             {0xD018, 0x16}, {0xD015, 0x7F}, {0xD01B, 0x0F}, {0xD01C, 0xFF}, {0xD01D, 0x00}})
        vic.writeRegister(address, value);
}

struct Row {
    const char* name;  // a test name's suffix
    const char* tag;   // the chunk the message names
    const char* field; // the field the message names
    Edit edit;
};

// The processor's run-time chunk: the older fields, then the instruction in progress (CpuStateCodec).
constexpr size_t kCpuJam = 0, kCpuLeft = 9, kCpuMode = 17, kCpuSamplePoint = 23, kCpuProgram = 25,
                 kCpuStepCount = 27, kCpuStep = 28, kCpuInterrupt = 49, kCpuActive = 66;

// The NOP's program, running, with its step past its last.
Edit stepPastTheProgram() {
    return [](StateFile& file) {
        const uint8_t steps = MicroOpPrograms::forOpcode(0xEA).count;
        patched("CPUX", kCpuProgram, 0xEA, 2)(file);
        patched("CPUX", kCpuStepCount, steps)(file);
        patched("CPUX", kCpuStep, steps)(file);
        patched("CPUX", kCpuActive, 1)(file);
    };
}

// The "SIDX" payload: 26 bytes of the chip, 40 of each voice, 32 of the filter, then each voice's
// oscillator and envelope records, then the data bus (a byte and a count of four).
constexpr size_t kSidVoice = 26, kSidVoiceBytes = 40, kSidVoiceState = 19,
                 kSidDetail = kSidVoice + 3 * kSidVoiceBytes + 32;

std::vector<Row> rows() {
    std::vector<Row> rows = {
        // The known case: the register address of an x-position write indexes the sprites' X table.
        {"VicXWriteAddressPastTheSprites", "VICX", "logs.xWrites.address",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.xWrites, [](auto& e) { e.address = 0xD0FF; }); })},
        {"VicXWriteAddressBelowTheChip", "VICX", "logs.xWrites.address",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.xWrites, [](auto& e) { e.address = 0x0000; }); })},
        {"VicXWriteCycle", "VICX", "logs.xWrites.cycle",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.xWrites, [](auto& e) { e.cycle = 0x7FFFFFFF; }); })},
        {"VicColourWriteAddress", "VICX", "logs.colorWrites.address",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.colorWrites, [](auto& e) { e.address = 0xD0FF; }); })},
        {"VicColourWriteCycle", "VICX", "logs.colorWrites.cycle",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.colorWrites, [](auto& e) { e.cycle = 0x7FFFFFFF; }); })},
        {"VicChangeCycle", "VICX", "logs.changes.cycle",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.changes, [](auto& e) { e.cycle = 0x7FFFFFFF; }); })},
        {"VicChangeKind", "VICX", "logs.changes.kind",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.changes, [](auto& e) { e.kind = 200; }); })},
        {"VicChangeAddress", "VICX", "logs.changes.address",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.changes, [](auto& e) { e.address = 0xFFFF; }); })},
        {"VicChangeRaster", "VICX", "logs.changes.raster",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.changes, [](auto& e) { e.raster = 0x7FFFFFFF; }); })},
        {"VicPreviousFrameChangeCycle", "VICX", "logs.previousChanges.cycle",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.previousChanges, [](auto& e) { e.cycle = 0x80000000; }); })},
        {"VicMaskWriteCycle", "VICX", "logs.maskWrites.cycle",
         vicx([](VicRuntimeChunk& c) { onLast(c.logs.maskWrites[0], [](auto& e) { e.cycle = 0x7FFFFFFF; }); })},
        {"VicModeChangeLine", "VICX", "logs.modeChangeLine", vicx([](VicRuntimeChunk& c) { c.logs.modeChangeLine = 5000; })},
        {"VicBorderLineCount", "VICX", "lineVertical count", vicx([](VicRuntimeChunk& c) { c.lineVertical.pop_back(); })},
        {"VicRasterCycle", "VICX", "rasterCycle", vicx([](VicRuntimeChunk& c) { c.rasterCycle = 63; })},
        {"VicNegativeRasterCycle", "VICX", "rasterCycle", vicx([](VicRuntimeChunk& c) { c.rasterCycle = -1; })},
        {"VicStandard", "VICX", "videoMode", vicx([](VicRuntimeChunk& c) { c.videoMode = 2; })},
        {"VicRowCounter", "VICX", "vcBase", vicx([](VicRuntimeChunk& c) { c.vcBase = 0x400; })},
        {"VicLineBufferIndex", "VICX", "vmliFetchIndex", vicx([](VicRuntimeChunk& c) { c.vmliFetchIndex = 41; })},
        {"VicRowCount", "VICX", "rc", vicx([](VicRuntimeChunk& c) { c.rc = 8; })},
        {"VicSpriteCounter", "VICX", "sprites[3].mc", vicx([](VicRuntimeChunk& c) { c.sprites[3].mc = 64; })},
        {"VicSpriteDataBase", "VICX", "sprites[5].dataBase", vicx([](VicRuntimeChunk& c) { c.sprites[5].dataBase = 0x4000; })},
        {"VicSpriteColourSelect", "VICX", "sprites[1].lastSelect",
         vicx([](VicRuntimeChunk& c) { c.sprites[1].lastSelect = 4; })},
        {"VicDisplayStateCycle", "VICX", "displayFrom", vicx([](VicRuntimeChunk& c) { c.displayFrom = 70; })},
        {"VicRenderCell", "VICX", "renderCellFrom", vicx([](VicRuntimeChunk& c) { c.renderCellFrom = 41; })},
        {"VicKeptCells", "VICX", "keptCells", vicx([](VicRuntimeChunk& c) { c.keptCells = 41; })},
        {"VicLineBank", "VICX", "lineBankBase", vicx([](VicRuntimeChunk& c) { c.lineBankBase[7] = 0xFFFF; })},
        {"VicBankChangeCycle", "VICX", "bankChanges.cycle",
         vicx([](VicRuntimeChunk& c) { c.bankChanges = {{200, 0x4000}}; })},
        {"VicBankChangeCount", "VICX", "bankChanges count",
         vicx([](VicRuntimeChunk& c) { c.bankChanges.assign(25, {1, 0x4000}); })},
        {"VicCompareWriteCycle", "VICX", "compareWrittenAt", vicx([](VicRuntimeChunk& c) { c.compareWrittenAt = 0x7FFFFFFF; })},
        {"VicExpansionWriteCycle", "VICX", "d017WrittenAt", vicx([](VicRuntimeChunk& c) { c.d017WrittenAt = 20000; })},
        {"VicCollisionHalfCycle", "VICX", "collisionsDue half cycle",
         vicx([](VicRuntimeChunk& c) { c.collisionsDue[1] = {{144, 0x01}}; })},
        {"VicForeseenCells", "VICX", "foreseenLastCell", vicx([](VicRuntimeChunk& c) { c.foreseenLastCell = 40; })},
        {"VicFloatingColourSlot", "VICX", "floatingColourSlot", vicx([](VicRuntimeChunk& c) { c.floatingColourSlot = 40; })},
        {"VicSpriteDisplayCycle", "VICX", "spriteDisplayCycle", vicx([](VicRuntimeChunk& c) { c.spriteDisplayCycle = 63; })},
        {"VicBorderLine", "VICX", "topOpen", vicx([](VicRuntimeChunk& c) { c.topOpen = 400; })},
        {"VicRasterLine", "VIC0", "rasterLine", vic0([](VicRegisterChunk& c) { c.rasterLine = 312; })},
        {"VicRasterCompare", "VIC0", "rasterCompare", vic0([](VicRegisterChunk& c) { c.rasterCompare = 0x200; })},
        // A line of PAL's frame with a "VICX" of NTSC (its per-line tables fitted to NTSC's frame). The
        // early program runs only the standard the machine has, and refuses that first.
#ifdef BRINVALE_EARLY
        {"VicRasterLineOfTheOtherStandard", "VICX", "videoMode",
#else
        {"VicRasterLineOfTheOtherStandard", "VICX", "VIC0 rasterLine",
#endif
         [](StateFile& file) {
             editVic(file, [](VicRegisterChunk& r, VicRuntimeChunk& c) {
                 r.rasterLine = 300;
                 c.videoMode = 0;
                 c.lineVertical.resize(263);
                 c.lineOpenX.resize(263);
                 c.lineCloseX.resize(263);
             });
         }},

        {"CpuCountdown", "CPUX", "cyclesLeft", patched("CPUX", kCpuLeft, 9, 4)},
        {"CpuJamMode", "CPUX", "jamMode", patched("CPUX", kCpuJam, 3)},
        {"CpuStandard", "CPUX", "videoMode", patched("CPUX", kCpuMode, 2)},
        {"CpuSamplePoint", "CPUX", "samplePoint", patched("CPUX", kCpuSamplePoint, 9)},
        {"CpuProgram", "CPUX", "instruction.program", patched("CPUX", kCpuProgram, 300, 2)},
        {"CpuStepPastTheProgram", "CPUX", "instruction.step", stepPastTheProgram()},
        {"CpuInterruptKind", "CPUX", "instruction.interruptKind", patched("CPUX", kCpuInterrupt, 9)},

        {"SidStandard", "SIDX", "videoMode", patched("SIDX", 0, 2)},
        {"SidModel", "SIDX", "model", patched("SIDX", 1, 7)},
        {"SidEnvelopeState", "SIDX", "voices[1].state", patched("SIDX", kSidVoice + kSidVoiceBytes + kSidVoiceState, 9)},
        {"SidOscillatorCycleState", "SIDX", "voices[0] oscillator cycle state", patched("SIDX", kSidDetail, 0xFFFFFFFF, 4)},
        {"SidEnvelopeCycleState", "SIDX", "voices[0] envelope cycle state",
         patched("SIDX", kSidDetail + 4 * Oscillator::kSnapshotSize, 9, 4)},
        {"SidBusHold", "SIDX", "busLeft", patchedFromEnd("SIDX", 4, 0xFFFFFFFF, 4)},

        {"MemoryRamSize", "MEM0", "ram size",
         [](StateFile& file) {
             std::vector<uint8_t>& payload = payloadOf(file, "MEM0");
             patched("MEM0", 4, 0xFFFF, 4)(file);
             payload.erase(payload.begin() + 8);
         }},
    };
#ifdef BRINVALE_EARLY
    // "CI1X": 4 bytes of version, 25 of the common run-time fields (the standard first, the cycles into
    // the tenth at 20, the timers' holds last), then the tape's and CNT's levels, the CNT count flag at
    // 34 and the shift count at 36. "CI2X": the same 29, CNT's two levels, the serial-bus decoder from
    // 31 (its device at 32, its bit count at 44).
    const std::vector<Row> cias = {
        {"CiaStandard", "CI1X", "videoMode", patched("CI1X", 4, 2)},
        {"CiaTenthCycles", "CI1X", "todCycles", patched("CI1X", 20, 0xFFFFFFFF, 4)},
        {"CiaCntCounting", "CI1X", "timerACountsCnt", patched("CI1X", 34, 2)},
        {"CiaShiftCount", "CI1X", "shiftCount", patched("CI1X", 36, 8)},
        {"CiaDecoderDevice", "CI2X", "decoder device", patched("CI2X", 32, 0x40)},
        {"CiaDecoderBitCount", "CI2X", "decoder bitCount", patched("CI2X", 44, 0xFFFFFFFF, 4)},
    };
#else
    // "CIA1": 4 bytes of version, then the registers (the interrupt mask at 15, the time of day from
    // 17). "CI1X": version, the run-time fields (the mains cycles at 20, the shift count at 29), the
    // tape's levels, then the pipeline from 33 (its time-of-day divider at 40). "CI2X": version, the
    // run-time fields, the serial-bus decoder from 30 (its device at 31, its bit count at 43).
    const std::vector<Row> cias = {
        {"CiaInterruptMask", "CIA1", "icrMask", patched("CIA1", 15, 0x20)},
        {"CiaTimeOfDay", "CIA1", "tod", patched("CIA1", 18, 0x80)},
        {"CiaStandard", "CI1X", "videoMode", patched("CI1X", 4, 2)},
        {"CiaMainsCycles", "CI1X", "todCycleAccumulator", patched("CI1X", 20, 0xFFFFFFFF, 4)},
        {"CiaShiftCount", "CI1X", "shiftCount", patched("CI1X", 29, 17)},
        {"CiaPipeline", "CI1X", "countsA", patched("CI1X", 33, 0x10)},
        {"CiaTenthDivider", "CI1X", "todDivider", patched("CI1X", 40, 7)},
        {"CiaDecoderDevice", "CI2X", "decoder device", patched("CI2X", 31, 0x40)},
        {"CiaDecoderBitCount", "CI2X", "decoder bitCount", patched("CI2X", 43, 0xFFFFFFFF, 4)},
    };
#endif
    rows.insert(rows.end(), cias.begin(), cias.end());
    return rows;
}

// One PAL machine at READY for the whole suite, busy as busyVic makes it, saved in cycle 30 of line 110.
class HostileState : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        machine = new BootedMachine("PAL");
        booted = machine->bootToReady(300) > 0;
        busyVic(*machine, 30);
        baseline = new std::vector<uint8_t>(stateManagerOf(*machine->computer).saveToBuffer());
    }
    static void TearDownTestSuite() {
        delete baseline;
        delete machine;
    }

    static BootedMachine* machine;
    static std::vector<uint8_t>* baseline;
    static bool booted;
};

BootedMachine* HostileState::machine = nullptr;
std::vector<uint8_t>* HostileState::baseline = nullptr;
bool HostileState::booted = false;

TEST_P(HostileState, IsRefusedWithTheFieldNamedAndTheMachineStaysAsItWas) {
    ASSERT_TRUE(booted) << "the free ROMs did not reach READY.";
    const Row& row = GetParam();
    StateManager& manager = stateManagerOf(*machine->computer);
    ASSERT_TRUE(manager.loadFromBuffer(*baseline, "baseline")) << manager.lastError();
    // A few cycles on, so that the machine is not the file's own moment.
    ASSERT_TRUE(machine->session->runFramePart(500, true));
    StateFile hostile = StateFile::parse(*baseline);
    row.edit(hostile);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(hostile.build(), *baseline) << "the edit changed nothing";

    const std::vector<uint8_t> before = manager.saveToBuffer();
    const bool loaded = manager.loadFromBuffer(hostile.build(), row.name);
    EXPECT_FALSE(loaded);
    if (loaded) {
        // Taken after all: the machine runs two frames on it, for the sanitizers to see what it does.
        machine->session->runFrame();
        machine->session->runFrame();
        return;
    }
    const std::string& message = manager.lastError();
    EXPECT_NE(message.find(std::string("the ") + row.tag + " chunk at offset"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("its field ") + row.field + " "), std::string::npos) << message;
    EXPECT_NE(message.find("the machine was left as it was"), std::string::npos) << message;
    EXPECT_EQ(manager.saveToBuffer(), before);
    EXPECT_EQ(machine->computer->timing, &MachineTiming::pal());
    // And it runs on from there.
    machine->session->runFrame();
}

INSTANTIATE_TEST_SUITE_P(Fields, HostileState, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// What the checks allow is all the chip itself leaves: states saved at cycles all over two frames of the
// busy machine load, and so does one whose logs carry a write from the last cycle of an NTSC line into
// a PAL frame (the standard switched within the frame).
TEST(HostileStateBounds, StatesTheProgramSavesLoad) {
    BootedMachine source("PAL");
    ASSERT_GT(source.bootToReady(300), 0);
    busyVic(source, 30);
    BootedMachine target("PAL");
    StateManager& manager = stateManagerOf(*target.computer);
    for (int step = 0; step < 2 * 19656 / 41; ++step) {
        ASSERT_TRUE(source.session->runFramePart(41, true));
        ASSERT_TRUE(manager.loadFromBuffer(stateManagerOf(*source.computer).saveToBuffer(), "step"))
            << "after " << step << " steps: " << manager.lastError();
    }

    BootedMachine ntsc("NTSC");
    ASSERT_GT(ntsc.bootToReady(300), 0);
    runToBeam(ntsc, 120, 64);
    ntsc.parts().vic->writeRegister(0xD020, 7);
    ntsc.parts().vic->writeRegister(0xD000, 99);
    ntsc.computer->setVideoMode("PAL");
    ASSERT_EQ(ntsc.parts().vic->registerLog.colorWrites().back().cycle, 64u);
    EXPECT_TRUE(manager.loadFromBuffer(stateManagerOf(*ntsc.computer).saveToBuffer(), "switched")) << manager.lastError();
}

} // namespace
