// The processor's "CPU0"/"CPUX" chunks, the state after a load, and the monitor's views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceTimestamp.h"

namespace {

struct StateRig : CpuRig {
    StateRig() : CpuRig(0xC000) {}
};

// A file holding one chunk with the given tag and payload bytes.
std::vector<uint8_t> chunkFile(const std::string& tag, const std::vector<uint8_t>& payload) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk(tag);
    writer.writeBytes(payload.data(), payload.size());
    writer.endChunk();
    return writer.buffer();
}

// Opens the file and positions the reader on its first chunk.
bool firstChunk(StateReader& reader, const std::vector<uint8_t>& file, ChunkHeader& header) {
    reader.loadBuffer(file);
    return reader.readHeader() && reader.nextChunk(header);
}

std::vector<uint8_t> runtimePayload(uint32_t cyclesLeft, size_t length) {
    std::vector<uint8_t> bytes = {2, 0, 1, 1, 1,           // JAM mode, halted, nmiPending, nmiLine, irqSuppress
                                  0x10, 0x20, 0x30, 0x40,  // totalCycles
                                  static_cast<uint8_t>(cyclesLeft), static_cast<uint8_t>(cyclesLeft >> 8),
                                  static_cast<uint8_t>(cyclesLeft >> 16), static_cast<uint8_t>(cyclesLeft >> 24),
                                  0x01, 0x02, 0x03, 0x04,  // cycleMark
                                  1,                       // PAL
                                  0, 0, 0};                // soLine, baHigh, aecHigh
    bytes.resize(length);
    return bytes;
}

std::vector<uint8_t> withByte(std::vector<uint8_t> bytes, size_t index, uint8_t value) {
    bytes[index] = value;
    return bytes;
}

TEST(CPUState, SaveAndLoadRoundTrip) {
    StateRig saved;
    CPU& cpu = saved.cpu;
    cpu.pc = 0x1234;
    cpu.a = 0x56;
    cpu.x = 0x78;
    cpu.y = 0x9A;
    cpu.sp = 0xBC;
    cpu.sr = 0xE5;
    cpu.setJamMode(JamMode::Halt);
    cpu.halted = true;
    cpu.nmiPending = true;
    cpu.irqSuppress = true;
    cpu.totalCycles = 0xDEADBEEF;
    cpu.cyclesLeft = 5;
    cpu.cycleMark = 77;
    cpu.setVideoMode(VideoMode::PAL);
    cpu.soLine = false;
    cpu.baHigh = false;
    StateWriter writer(1);
    writer.beginFile();
    cpu.saveState(writer);
    const std::vector<uint8_t>& file = writer.buffer();
    // The run-time payload: 24 bytes of fields, then the 58 of the instruction in progress.
    ASSERT_EQ(file.size(), 8u + 8u + 7u + 8u + 24u + 58u);

    StateRig loaded;
    StateReader reader;
    reader.loadBuffer(file);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.nextChunk(header));
        EXPECT_TRUE(loaded.cpu.loadState(header, reader)) << header.tagText();
    }
    EXPECT_FALSE(reader.nextChunk(header));
    loaded.cpu.resetCycleState();
    const CPU& got = loaded.cpu;
    EXPECT_EQ(got.packedRegisters(), cpu.packedRegisters());
    EXPECT_EQ(got.jamMode(), JamMode::Halt);
    EXPECT_TRUE(got.halted);
    EXPECT_TRUE(got.nmiPending);
    EXPECT_FALSE(got.nmiLine);
    EXPECT_TRUE(got.irqSuppress);
    EXPECT_EQ(got.totalCycles, 0xDEADBEEFu);
    EXPECT_EQ(got.cyclesLeft, 5u);
    EXPECT_EQ(got.cycleMark, 77u);
    EXPECT_EQ(got.videoMode, VideoMode::PAL);
    EXPECT_EQ(got.cyclesPerFrame, 19656u);
    EXPECT_FALSE(got.soLine);
    // The processor goes on inside the instruction it was saved in, with the bus lines as saved (the
    // VIC's own chunk sets them again from its outputs).
    EXPECT_EQ(got.baHigh, cpu.baHigh);
    EXPECT_EQ(got.aecHigh, cpu.aecHigh);
    EXPECT_EQ(got.instructionPC, cpu.instructionPC);
    EXPECT_EQ(got.opcode, cpu.opcode);
}

TEST(CPUState, RegistersForceBreakClearAndBitFiveSet) {
    for (const auto& [stored, want] : std::vector<std::pair<uint8_t, uint8_t>>{{0x10, 0x20}, {0xFF, 0xEF}, {0x00, 0x20}}) {
        StateRig rig;
        StateReader reader;
        ChunkHeader header;
        ASSERT_TRUE(firstChunk(reader, chunkFile("CPU0", {0x34, 0x12, 1, 2, 3, 4, stored}), header));
        EXPECT_TRUE(rig.cpu.loadState(header, reader));
        EXPECT_EQ(rig.cpu.sr, want);
        EXPECT_EQ(rig.cpu.pc, 0x1234);
    }
}

TEST(CPUState, ShorterRuntimeChunksLoadTheirOptionalFields) {
    struct Case {
        size_t length;
        bool so, ba, aec;  // expected after loading zeros into what is present
    };
    for (const Case& c : {Case{18, true, true, true}, Case{19, false, true, true}, Case{20, false, false, true},
                          Case{21, false, false, false}}) {
        StateRig rig;
        StateReader reader;
        ChunkHeader header;
        ASSERT_TRUE(firstChunk(reader, chunkFile("CPUX", runtimePayload(3, c.length)), header));
        EXPECT_TRUE(rig.cpu.loadState(header, reader)) << c.length;
        EXPECT_EQ(rig.cpu.soLine, c.so) << c.length;
        EXPECT_EQ(rig.cpu.baHigh, c.ba) << c.length;
        EXPECT_EQ(rig.cpu.aecHigh, c.aec) << c.length;
        EXPECT_EQ(rig.cpu.cyclesLeft, 3u);
        EXPECT_EQ(rig.cpu.totalCycles, 0x40302010u);
        EXPECT_EQ(rig.cpu.cyclesPerFrame, 19656u);
    }
}

// A refused chunk leaves the processor exactly as it was.
void expectUntouched(const CPU& cpu) {
    EXPECT_EQ(cpu.pc, 0xC000);
    EXPECT_EQ(cpu.sr, 0x24);
    EXPECT_EQ(cpu.jamMode(), JamMode::Halt);
    EXPECT_FALSE(cpu.halted);
    EXPECT_FALSE(cpu.nmiPending);
    EXPECT_FALSE(cpu.nmiLine);
    EXPECT_FALSE(cpu.irqSuppress);
    EXPECT_EQ(cpu.totalCycles, 0u);
    EXPECT_EQ(cpu.cyclesLeft, 0u);
    EXPECT_EQ(cpu.cyclesPerFrame, 17030u);
    EXPECT_TRUE(cpu.soLine);
}

TEST(CPUState, RefusedChunksChangeNothing) {
    struct Case {
        const char* what;
        std::string tag;
        std::vector<uint8_t> payload;
    };
    const std::vector<Case> cases = {
        {"CPU0 cut short", "CPU0", {0x34, 0x12, 1, 2, 3, 4}},
        {"CPUX cut inside field 7", "CPUX", runtimePayload(2, 11)},
        {"CPUX cut inside field 9", "CPUX", runtimePayload(2, 17)},
        {"CPUX countdown longer than any instruction", "CPUX", runtimePayload(CpuStateCodec::maxCyclesLeft + 1, 21)},
        {"CPUX countdown of an hour", "CPUX", runtimePayload(3'600'000'000u, 21)},
        {"unknown tag", "CPUZ", runtimePayload(1, 21)},
        {"CPUX JAM mode past the three modes", "CPUX", withByte(runtimePayload(1, 21), 0, 3)},
        {"CPUX video standard past PAL", "CPUX", withByte(runtimePayload(1, 21), 17, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateRig rig;
        StateReader reader;
        ChunkHeader header;
        ASSERT_TRUE(firstChunk(reader, chunkFile(c.tag, c.payload), header));
        const size_t before = reader.position();
        EXPECT_FALSE(rig.cpu.loadState(header, reader));
        expectUntouched(rig.cpu);
        if (c.tag == "CPUZ") {
            EXPECT_EQ(reader.position(), before);
        }
    }
}

TEST(CPUState, LongestCountdownIsAccepted) {
    StateRig rig;
    StateReader reader;
    ChunkHeader header;
    ASSERT_TRUE(firstChunk(reader, chunkFile("CPUX", runtimePayload(CpuStateCodec::maxCyclesLeft, 21)), header));
    EXPECT_TRUE(rig.cpu.loadState(header, reader));
    EXPECT_EQ(rig.cpu.cyclesLeft, CpuStateCodec::maxCyclesLeft);
}

TEST(CPUState, ResetCycleStateAbandonsAProgramAndClearsTheRecords) {
    StateRig rig;
    CPU& cpu = rig.cpu;
    cpu.microOpMode = true;
    cpu.busStallChecks = true;
    rig.bus.load(0xC000, {0x48, 0x20, 0x00, 0x20});  // PHA; JSR $2000
    for (int i = 0; i < 5; ++i) cpu.tick();           // PHA done, JSR under way
    ASSERT_TRUE(cpu.records.lastPha.valid);
    ASSERT_TRUE(cpu.engine.microOpActive);
    cpu.baHigh = false;
    cpu.pc = 0x3000;  // as a loaded chunk would leave it
    cpu.resetCycleState();
    EXPECT_FALSE(cpu.engine.microOpActive);
    EXPECT_EQ(cpu.engine.microOpCount, 0);
    EXPECT_EQ(cpu.engine.activeOpcode, 0xEA);
    EXPECT_EQ(cpu.engine.activeOpcodePC, 0x3000);
    EXPECT_EQ(cpu.instructionPC, 0x3000);
    EXPECT_FALSE(cpu.records.lastPha.valid);
    EXPECT_EQ(cpu.records.lastInterrupt.kind, 0);
    EXPECT_TRUE(cpu.baHigh);
    EXPECT_FALSE(cpu.busAccess.active);
    rig.bus.load(0x3000, {0xE8});  // INX runs from the loaded PC
    cpu.tick();
    cpu.tick();
    EXPECT_EQ(cpu.x, 1);
}

TEST(CPUViews, PackedRegistersAndViews) {
    StateRig rig;
    CPU& cpu = rig.cpu;
    cpu.pc = 0x1234;
    cpu.a = 0x56;
    cpu.x = 0x78;
    cpu.y = 0x9A;
    cpu.sp = 0xBC;
    cpu.sr = 0xDE;
    EXPECT_EQ(cpu.packedRegisters(), 0x00DEBC9A78561234ull);

    rig.irq.raise(static_cast<uint8_t>(IrqSource::Vic));
    const CpuRegisterView regs = cpu.registerView();
    EXPECT_TRUE(regs.irqLineActive);
    EXPECT_TRUE(regs.iFlag);
    EXPECT_EQ(regs.pc, 0x1234);

    cpu.setVideoMode(VideoMode::PAL);
    cpu.totalCycles = 19657;
    const CpuTimingView timing = cpu.timingView();
    EXPECT_EQ(timing.cycleInFrame, 1u);
    EXPECT_EQ(timing.rasterLine, 0u);
    EXPECT_EQ(timing.rasterDot, 0u);
    EXPECT_TRUE(timing.atBoundary);
    EXPECT_EQ(cpu.traceTimestamp().cycles, 19657u);

    cpu.irqLine = nullptr;
    EXPECT_FALSE(cpu.registerView().irqLineActive);
}

TEST(CPUViews, TimingViewIsNotAtABoundaryInsideAProgram) {
    StateRig rig;
    rig.cpu.microOpMode = true;
    rig.bus.load(0xC000, {0xAD, 0x00, 0x20});
    rig.cpu.tick();
    EXPECT_FALSE(rig.cpu.timingView().atBoundary);
}

TEST(CPUViews, ReadBusGoesStraightToTheBus) {
    StateRig rig;
    rig.bus.ram[0x01FF] = 0x42;
    rig.bus.recording = true;
    EXPECT_EQ(rig.cpu.readBus(0x01FF), 0x42);
    EXPECT_EQ(rig.cpu.totalCycles, 0u);
    ASSERT_EQ(rig.bus.log.size(), 1u);
    EXPECT_EQ(rig.bus.log[0].type, BusAccessType::None);
    CPU detached;
    EXPECT_EQ(detached.readBus(0x1234), 0xFF);
}

TEST(CPUViews, JamModeKeepsAnyValue) {
    StateRig rig;
    rig.cpu.setJamMode(static_cast<JamMode>(7));
    EXPECT_EQ(static_cast<int>(rig.cpu.jamMode()), 7);
    rig.bus.load(0xC000, {0x02});
    rig.cpu.tick();
    rig.cpu.tick();
    EXPECT_EQ(rig.cpu.pc, 0xC001);  // acts as a NOP
    EXPECT_FALSE(rig.cpu.halted);
}

TEST(CPUViews, FormatHex4) {
    EXPECT_EQ(formatHex4(0x00AB), "00AB");
    EXPECT_EQ(formatHex4(0xFFFF), "FFFF");
}

} // namespace

namespace {

std::vector<uint8_t> savedState(const CPU& cpu) {
    StateWriter writer(1);
    writer.beginFile();
    cpu.saveState(writer);
    return writer.buffer();
}

// Loads both chunks of `file` into `cpu` as a machine's load does (the processor settles after).
bool loadInto(CPU& cpu, const std::vector<uint8_t>& file) {
    StateReader reader;
    reader.loadBuffer(file);
    ChunkHeader header;
    if (!reader.readHeader()) return false;
    for (int i = 0; i < 2; ++i) {
        if (!reader.nextChunk(header) || !cpu.loadState(header, reader)) return false;
    }
    cpu.takeElapsedCycles();
    cpu.resetCycleState();
    return true;
}

// SEI, then LDA $1234 under a held IRQ line; the state is cut after the load's first cycle.
struct MaskedIrqRun : StateRig {
    MaskedIrqRun() {
        bus.load(0xC000, {0x78, 0xAD, 0x34, 0x12, 0xEA, 0xEA, 0xEA, 0xEA});
        bus.setWord(0xFFFE, 0xE000);
        irq.raise(IrqSource::Cia1);
        step();
        cpu.tick();
    }
};

}  // namespace

// The sample point of the instruction in progress uses the status the instruction began with: a copy
// loaded between its first cycle and that point keeps I set and takes no IRQ, as the original does.
TEST(CPUState, SampleStatusOfTheInstructionInProgressSurvivesALoad) {
    MaskedIrqRun original;
    ASSERT_NE(original.cpu.cyclesLeft, 0u);
    const std::vector<uint8_t> saved = savedState(original.cpu);
    StateRig copy;
    copy.bus.ram = original.bus.ram;
    copy.irq.raise(IrqSource::Cia1);
    ASSERT_TRUE(loadInto(copy.cpu, saved));
    for (int cycle = 1; cycle <= 11; ++cycle) {
        original.cpu.tick();
        copy.cpu.tick();
        ASSERT_EQ(copy.cpu.packedRegisters(), original.cpu.packedRegisters()) << "cycle " << cycle;
        ASSERT_EQ(copy.cpu.cyclesLeft, original.cpu.cyclesLeft) << "cycle " << cycle;
        ASSERT_EQ(copy.cpu.irqSampled, original.cpu.irqSampled) << "cycle " << cycle;
    }
    EXPECT_EQ(copy.cpu.pc, 0xC008);
}

// A first instruction block (no sample status) still loads: the point samples with the status as
// loaded, so the masked IRQ stays out.
TEST(CPUState, FirstInstructionBlockStillLoads) {
    MaskedIrqRun original;
    std::vector<uint8_t> file = savedState(original.cpu);
    // The block is the run-time chunk's tail: drop its last two fields and mark it as the first.
    StateReader scan;
    scan.loadBuffer(file);
    ChunkHeader registers, runtime;
    ASSERT_TRUE(scan.readHeader() && scan.nextChunk(registers));
    scan.skipChunk(registers);
    ASSERT_TRUE(scan.nextChunk(runtime) && runtime.tagIs("CPUX"));
    const size_t blockStart = runtime.payloadOffset + 24;
    ASSERT_EQ(file[blockStart], CpuStateCodec::kInstructionBlock);
    std::vector<uint8_t> runtimePayload(file.begin() + ptrdiff_t(runtime.payloadOffset),
                                        file.begin() + ptrdiff_t(runtime.payloadOffset + runtime.length - 2));
    runtimePayload[24] = 1;
    std::vector<uint8_t> older(file.begin(), file.begin() + ptrdiff_t(runtime.payloadOffset - 8));
    const std::vector<uint8_t> chunk = chunkFile("CPUX", runtimePayload);
    older.insert(older.end(), chunk.begin() + 8, chunk.end());

    StateRig copy;
    copy.bus.ram = original.bus.ram;
    copy.irq.raise(IrqSource::Cia1);
    ASSERT_TRUE(loadInto(copy.cpu, older));
    for (int cycle = 0; cycle < 11; ++cycle) copy.cpu.tick();
    EXPECT_EQ(copy.cpu.pc, 0xC008);

    // A block of a later version is refused.
    runtimePayload[24] = uint8_t(CpuStateCodec::kInstructionBlock + 1);
    StateReader reader;
    ChunkHeader header;
    ASSERT_TRUE(firstChunk(reader, chunkFile("CPUX", runtimePayload), header));
    StateRig untouched;
    EXPECT_FALSE(untouched.cpu.loadState(header, reader));
    expectUntouched(untouched.cpu);
}
