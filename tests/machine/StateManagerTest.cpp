#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cartridge/REU.h"
#include "diagnostics/StateWriter.h"
#include "machine/MediaManager.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/TestData.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct CpuRegisters {
    uint16_t pc;
    uint8_t a, x, y, sp, sr;
    bool operator==(const CpuRegisters&) const = default;
};

// Names the chunks in which two saves differ (and the first differing payload byte of each).
std::string differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const StateFile left = StateFile::parse(a), right = StateFile::parse(b);
    if (left.tags() != right.tags()) return "the chunk lists differ";
    std::string text;
    for (size_t i = 0; i < left.chunks.size(); ++i) {
        const std::vector<uint8_t>& x = left.chunks[i].payload;
        const std::vector<uint8_t>& y = right.chunks[i].payload;
        if (x == y) continue;
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        text += left.chunks[i].tag + " from payload byte " + std::to_string(at) + "; ";
    }
    return text.empty() ? "identical" : "differs in " + text;
}

CpuRegisters registersOf(const CPU& cpu) { return {cpu.pc, cpu.a, cpu.x, cpu.y, cpu.sp, cpu.sr}; }

// One booted PAL machine for the whole suite (booting is the slow part). Every test starts from the
// same saved moment: BASIC at READY with the line "10 A=5" typed in.
class StateManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        machine = new BootedMachine("PAL");
        booted = machine->bootToReady(300) > 0;
        if (booted) {
            typeIntoKeyboardBuffer(*machine->parts().memory, "10 A=5\r");
            for (int frame = 0; frame < 20; ++frame) machine->session->runFrame();
        }
        manager = &stateManagerOf(*machine->computer);
        baseline = new std::vector<uint8_t>(manager->saveToBuffer());
    }
    static void TearDownTestSuite() {
        delete baseline;
        delete machine;
    }

    void SetUp() override {
        ASSERT_TRUE(booted) << "the free ROMs did not reach READY.";
        ASSERT_TRUE(manager->loadFromBuffer(*baseline)) << manager->lastError();
        directory = fs::temp_directory_path() /
                    ("brinvale-state-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    MachineComponents& parts() { return machine->parts(); }
    void runFrames(int count) {
        for (int i = 0; i < count; ++i) machine->session->runFrame();
    }

    // Moves the machine well away from the baseline: time passes and every chip is written.
    void disturb() {
        runFrames(7);
        MachineComponents& c = parts();
        c.memory->pokeRam(0xC000, 0x5A);
        c.memory->pokeRam(0x0801, 0x00);
        c.vic->writeRegister(0xD020, 0x02);
        c.sid->writeRegister(0xD418, 0x0F);
        c.sid->writeRegister(0xD400, 0x33);
        c.cia1->writeRegister(0xDC06, 0x12);
        c.cpu->a = static_cast<uint8_t>(c.cpu->a ^ 0xFF);
        c.cpu->x = static_cast<uint8_t>(c.cpu->x + 17);
    }

    static BootedMachine* machine;
    static bool booted;
    static StateManager* manager;
    static std::vector<uint8_t>* baseline;
    fs::path directory;
};

BootedMachine* StateManagerTest::machine = nullptr;
bool StateManagerTest::booted = false;
StateManager* StateManagerTest::manager = nullptr;
std::vector<uint8_t>* StateManagerTest::baseline = nullptr;

TEST_F(StateManagerTest, RoundTripThroughAFileRestoresTheMachineAndItRunsOnIdentically) {
    MachineComponents& c = parts();
    ASSERT_EQ(c.memory->ram[0x0803], 10) << "the typed BASIC line is not in memory";
    // Through the machine's own entry points, as the menu uses them.
    Computer& computer = *machine->computer;
    const fs::path first = directory / "first.c64s";
    ASSERT_TRUE(computer.saveState(first.string())) << manager->lastError();
    EXPECT_EQ(readFile(first), manager->saveToBuffer());

    const std::vector<uint8_t> ram = c.memory->ram;
    const CpuRegisters registers = registersOf(*c.cpu);
    const uint16_t timerA = c.cia1->timerA.counter;
    const uint16_t timerALatch = c.cia1->timerA.latch;
    const uint8_t border = c.vic->registers.colors[0];
    const uint8_t volume = c.sid->registers().value(0x18);

    // What the machine does next from the saved moment.
    runFrames(2);
    const std::vector<uint32_t> frameAfter = c.io->frontPixels();
    const std::vector<uint8_t> ramAfter = c.memory->ram;
    const CpuRegisters registersAfter = registersOf(*c.cpu);

    disturb();
    ASSERT_NE(c.memory->ram, ram);
    ASSERT_TRUE(computer.loadState(first.string())) << manager->lastError();
    EXPECT_TRUE(manager->lastError().empty());
    EXPECT_EQ(c.memory->ram, ram);
    EXPECT_EQ(registersOf(*c.cpu), registers);
    EXPECT_EQ(c.cia1->timerA.counter, timerA);
    EXPECT_EQ(c.cia1->timerA.latch, timerALatch);
    EXPECT_EQ(c.vic->registers.colors[0], border);
    EXPECT_EQ(c.sid->registers().value(0x18), volume);

    const fs::path second = directory / "second.c64s";
    ASSERT_TRUE(computer.saveState(second.string()));
    EXPECT_EQ(readFile(second), readFile(first)) << "a save right after loading differs from the loaded file";

    runFrames(2);
    EXPECT_EQ(c.memory->ram, ramAfter);
    EXPECT_EQ(registersOf(*c.cpu), registersAfter);
    EXPECT_TRUE(c.io->frontPixels() == frameAfter) << "the screen after loading differs from the saved run";
}

TEST_F(StateManagerTest, ChunksComeInTheFixedOrderAfterTheSystemChunk) {
    const StateFile file = StateFile::parse(manager->saveToBuffer());
    const std::vector<uint8_t> header = {'C', '6', '4', 'S', 1, 0, 0, 0};
    EXPECT_EQ(file.header, header);

    const std::vector<std::string> order = {"SYS0", "PROG", "CPU0", "CPUX", "CIA1", "CI1X", "CIA2",
                                            "CI2X", "VIC0", "VICX", "SID0", "SIDX", "PLA0", "MEM0",
                                            "IEC0", "INPT", "MED0", "CART", "CASS", "TAP0", "REU0"};
    const std::vector<std::string> tags = file.tags();
    size_t next = 0;
    for (const std::string& tag : tags) {
        size_t at = next;
        while (at < order.size() && order[at] != tag) ++at;
        ASSERT_LT(at, order.size()) << tag << " is unknown or out of order";
        next = at + 1;
    }
    // The chunks written by every save: the system chunk, the writer, the chips, input and the media
    // record.
    const std::vector<std::string> always(order.begin(), order.begin() + 17);
    const std::vector<std::string> written(tags.begin(), tags.begin() + std::min(tags.size(), always.size()));
    EXPECT_EQ(written, always);
    // Nothing attached: no cartridge, tape or REU chunk.
    for (const char* tag : {"CART", "CASS", "TAP0", "REU0"}) EXPECT_EQ(file.indexOf(tag), -1) << tag;
}

TEST_F(StateManagerTest, SystemChunkHoldsStandardModelFlagsAndTheEmptyDriveSlots) {
    Computer& computer = *machine->computer;
    computer.setSidModel("8580");
    computer.paused.exchange(1);
    computer.iecResetPending = 1;
    computer.iecResetDone = 0;
    const StateFile file = StateFile::parse(manager->saveToBuffer());
    computer.paused.exchange(0);
    ASSERT_FALSE(file.chunks.empty());
    ASSERT_EQ(file.chunks[0].tag, "SYS0");
    std::vector<uint8_t> expected = {1, 0, 0, 0, /*videoMode*/ 1, /*sidModel*/ 1, /*pal*/ 1,
                                     /*paused*/ 1, /*iecResetPending*/ 1, /*iecResetDone*/ 0, /*slots*/ 16};
    expected.resize(expected.size() + 16, 0);  // sixteen empty drive slots
    EXPECT_EQ(file.chunks[0].payload, expected);
    // Within the baseline the same chunk says NTSC/6581 only where the machine says so.
    const StateFile base = StateFile::parse(*baseline);
    EXPECT_EQ(base.chunks[0].payload[4], 1);
    EXPECT_EQ(base.chunks[0].payload[5], 0);
}

TEST_F(StateManagerTest, LoadingSetsTheSystemFlagsAndTiming) {
    Computer& computer = *machine->computer;
    StateFile file = StateFile::parse(*baseline);
    file.chunks[0].payload[5] = 1;  // 8580
    file.chunks[0].payload[7] = 1;  // paused
    computer.setVideoMode("NTSC");
    ASSERT_EQ(computer.timing, &MachineTiming::ntsc());
    ASSERT_TRUE(manager->loadFromBuffer(file.build())) << manager->lastError();
    EXPECT_EQ(computer.videoMode, VideoMode::PAL);
    EXPECT_EQ(computer.timing, &MachineTiming::pal()) << "a PAL state switches the timing at once";
    EXPECT_EQ(computer.sidModel, SidModel::MOS8580);
    EXPECT_EQ(computer.paused.load(), 1);
    EXPECT_EQ(parts().mediaManager->videoMode, VideoMode::PAL);
    computer.paused.exchange(0);
}

TEST_F(StateManagerTest, UnknownChunksAnywhereAfterTheSystemChunkAreSkipped) {
    const std::vector<uint8_t> reference = manager->saveToBuffer();
    StateFile file = StateFile::parse(reference);
    const StateFile::Chunk stranger{"ZZ9Q", {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}};
    file.chunks.insert(file.chunks.begin() + file.indexOf("VIC0"), stranger);
    file.chunks.insert(file.chunks.begin() + 1, StateFile::Chunk{"SYS0", {9, 9}});  // a second SYS0 is a stranger too
    file.chunks.push_back(StateFile::Chunk{"TAP0", {1, 2, 3}});
    file.chunks.push_back(StateFile::Chunk{"NIL0", {}});
    disturb();
    ASSERT_TRUE(manager->loadFromBuffer(file.build())) << manager->lastError();
    const std::vector<uint8_t> after = manager->saveToBuffer();
    EXPECT_EQ(after, reference) << differences(after, reference);
}

// The baseline was saved by a machine that had never loaded a state: loading it and saving again
// must give the same bytes, so nothing a load recomputes drifts from what the chips held.
TEST_F(StateManagerTest, ASaveRightAfterLoadingEqualsTheLoadedFile) {
    const std::vector<uint8_t> after = manager->saveToBuffer();
    EXPECT_EQ(after, *baseline) << differences(after, *baseline);
}

// Every refused file leaves the running machine exactly as it was: a full save before and after the
// attempt are byte for byte the same, and the reason is reported.
TEST_F(StateManagerTest, RefusedFilesLeaveTheMachineExactlyAsItWas) {
    const StateFile good = StateFile::parse(*baseline);
    auto edited = [&good](const std::function<void(StateFile&)>& edit) {
        StateFile file = good;
        edit(file);
        return file.build();
    };
    auto cutPayload = [](const char* tag, size_t keep) {
        return [tag, keep](StateFile& file) { file.chunks[size_t(file.indexOf(tag))].payload.resize(keep); };
    };
    auto patched = [&good](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good.build();
        for (size_t i = 0; i < bytes.size(); ++i) file[offset + i] = bytes[i];
        return file;
    };
    const std::vector<uint8_t> whole = good.build();
    const int memIndex = good.indexOf("MEM0");
    const int last = static_cast<int>(good.chunks.size()) - 1;
    const uint32_t lastLength = static_cast<uint32_t>(good.chunks[size_t(last)].payload.size());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reasonPart;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "not a save-state file"},
        {"bad magic", patched(0, {'C', '6', '4', 'X'}), "not a save-state file"},
        {"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8), "SYS0"},
        {"first chunk is CPU0", edited([](StateFile& f) { f.chunks.erase(f.chunks.begin()); }), "SYS0"},
        {"SYS0 version 2", edited([](StateFile& f) { f.chunks[0].payload[0] = 2; }), "version 2"},
        {"SYS0 cut short", edited(cutPayload("SYS0", 9)), "SYS0"},
        {"SYS0 slot list cut short", edited(cutPayload("SYS0", 20)), "SYS0"},
        {"SYS0 invalid standard", edited([](StateFile& f) { f.chunks[0].payload[4] = 7; }), "invalid"},
        {"truncated inside MEM0",
         std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(good.lengthFieldOffset(memIndex) + 1000)),
         "cut short"},
        {"truncated inside a chunk header",
         std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(good.lengthFieldOffset(memIndex) + 2)),
         "cut short"},
        {"last byte missing", std::vector<uint8_t>(whole.begin(), whole.end() - 1), "cut short"},
        {"trailing partial header", [&] { auto b = whole; b.insert(b.end(), {'Z', 'Z', 0}); return b; }(), "cut short"},
        {"last chunk overruns the file", patched(good.lengthFieldOffset(last),
                                                 {uint8_t(lastLength + 1), uint8_t((lastLength + 1) >> 8),
                                                  uint8_t((lastLength + 1) >> 16), uint8_t((lastLength + 1) >> 24)}),
         "cut short"},
        {"MEM0 claims 4 GiB", patched(good.lengthFieldOffset(memIndex), {0xFF, 0xFF, 0xFF, 0xFF}), "cut short"},
        {"SIDX cut inside voice 2", edited(cutPayload("SIDX", 90)), "SIDX"},
        {"CPU0 cut short", edited(cutPayload("CPU0", 3)), "CPU0"},
        {"CIA2 cut short", edited(cutPayload("CIA2", 5)), "CIA2"},
        {"VICX cut short", edited(cutPayload("VICX", 10)), "VICX"},
        {"MEM0 cut short", edited(cutPayload("MEM0", 40000)), "MEM0"},
        {"IEC0 cut short", edited(cutPayload("IEC0", 6)), "IEC0"},
        {"INPT cut short", edited(cutPayload("INPT", 7)), "INPT"},
        {"PLA0 empty", edited(cutPayload("PLA0", 0)), "PLA0"},
        {"MED0 cut short", edited(cutPayload("MED0", 10)), "MED0"},
        {"MED0 before a bad CPU0",
         edited([](StateFile& f) {
             std::swap(f.chunks[size_t(f.indexOf("MED0"))], f.chunks[size_t(f.indexOf("CPU0"))]);
             f.chunks[size_t(f.indexOf("CPU0"))].payload.resize(2);
         }),
         "CPU0"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disturb();
        const std::vector<uint8_t> before = manager->saveToBuffer();
        const uint8_t pausedBefore = machine->computer->paused.load();
        EXPECT_FALSE(manager->loadFromBuffer(c.bytes, c.name));
        EXPECT_NE(manager->lastError().find(c.reasonPart), std::string::npos) << manager->lastError();
        EXPECT_EQ(manager->saveToBuffer(), before);
        EXPECT_EQ(machine->computer->paused.load(), pausedBefore);
        EXPECT_EQ(machine->computer->timing, &MachineTiming::pal());
    }
}

// A refusal late in the file must undo the chunks applied before it, standard and flags included.
TEST_F(StateManagerTest, ARefusalAfterManyAppliedChunksRollsThemAllBack) {
    Computer& computer = *machine->computer;
    computer.setVideoMode("NTSC");
    runFrames(3);
    disturb();
    StateFile file = StateFile::parse(*baseline);
    file.chunks[0].payload[7] = 1;                          // paused
    file.chunks[size_t(file.indexOf("INPT"))].payload[0] = 9;  // an INPT version nobody writes
    const std::vector<uint8_t> before = manager->saveToBuffer();
    const std::vector<uint8_t> ram = parts().memory->ram;
    EXPECT_FALSE(manager->loadFromBuffer(file.build()));
    EXPECT_NE(manager->lastError().find("INPT"), std::string::npos) << manager->lastError();
    EXPECT_NE(manager->lastError().find("left as it was"), std::string::npos) << manager->lastError();
    EXPECT_EQ(manager->saveToBuffer(), before);
    EXPECT_EQ(parts().memory->ram, ram);
    EXPECT_EQ(computer.videoMode, VideoMode::NTSC);
    EXPECT_EQ(computer.timing, &MachineTiming::ntsc());
    EXPECT_EQ(parts().mediaManager->videoMode, VideoMode::NTSC);
    EXPECT_EQ(computer.paused.load(), 0);
    // The machine still runs from where it was.
    runFrames(2);
    EXPECT_GE(machine->readyRow(), 0);
}

// A load's rollback snapshot holds only what the file's chunks can reach (the REU too when the media
// record is among them, as it switches the REU): files of a few chunks, each refused at its last,
// must put back all they reached, through memory buffers kept from one load to the next.
TEST_F(StateManagerTest, RefusedFilesOfAFewChunksPutBackAllTheyReached) {
    MediaManager& media = *parts().mediaManager;
    media.enableReu(1);
    parts().reu->ram[0x1234] = 0xA5;
    const StateFile good = StateFile::parse(*baseline);  // no REU in it
    auto fileOf = [&good](std::vector<const char*> tags) {
        StateFile file;
        file.header = good.header;
        for (const char* tag : tags) file.chunks.push_back(good.chunks[size_t(good.indexOf(tag))]);
        file.chunks.back().payload.resize(1);
        return file.build();
    };
    struct Case {
        const char* name;
        std::vector<const char*> tags;
    };
    const Case cases[] = {
        {"the media record, then a bad CPU0", {"SYS0", "MED0", "CPU0"}},
        {"the memory, then a bad media record", {"SYS0", "MEM0", "MED0"}},
        {"the processor and video chip, then a bad SID", {"SYS0", "CPU0", "VIC0", "SID0"}},
        {"a bad memory alone", {"SYS0", "MEM0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disturb();
        const std::vector<uint8_t> before = manager->saveToBuffer();
        EXPECT_FALSE(manager->loadFromBytes(fileOf(c.tags), c.name));
        EXPECT_NE(manager->lastError().find("left as it was"), std::string::npos) << manager->lastError();
        EXPECT_EQ(differences(manager->saveToBuffer(), before), "identical");
        EXPECT_TRUE(media.reuEnabled);
        EXPECT_EQ(parts().reu->ram[0x1234], 0xA5);
    }
    media.disableReu();
}

TEST_F(StateManagerTest, FailuresAreReportedOnStandardErrorAndTheMessageIsKept) {
    std::ostringstream errors;
    manager->errorStream = &errors;
    const fs::path missing = directory / "missing.c64s";
    EXPECT_FALSE(manager->load(missing.string()));
    EXPECT_FALSE(manager->save((directory / "no-such-dir" / "x.c64s").string()));
    manager->errorStream = nullptr;
    const std::string text = errors.str();
    EXPECT_NE(text.find("Error: Unable to load state from '" + missing.string() + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: Unable to save state to '"), std::string::npos) << text;
    EXPECT_NE(manager->lastError().find("save"), std::string::npos);
}

TEST_F(StateManagerTest, AFailedSaveKeepsThePreviousGoodFile) {
    const fs::path path = directory / "keep.c64s";
    ASSERT_TRUE(manager->save(path.string()));
    const std::vector<uint8_t> good = readFile(path);
    disturb();
    const fs::path temporary = directory / "keep.c64s.tmp";
    // Each step of the write failing: the old file stays whole and the message says which step.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string reasonPart;
    };
    // A file size limit below the state's size stands for a full disk: the write fails with EFBIG
    // (the signal the limit would send is ignored while it holds).
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4096, limit.rlim_max};
    const std::vector<Case> cases = {
        {"the temporary file cannot be created", [&] { fs::create_directories(temporary); },
         "the temporary file " + temporary.string() + " is a directory"},
        {"a device in the temporary file's place", [&] { fs::create_symlink("/dev/full", temporary); },
         "is not a regular file (a character device)"},
        {"the disk is full", [&] { ::setrlimit(RLIMIT_FSIZE, &small); }, "could not be written"},
    };
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(manager->save(path.string()));
        ::setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_NE(manager->lastError().find(c.reasonPart), std::string::npos) << manager->lastError();
        EXPECT_EQ(readFile(path), good);
        fs::remove_all(temporary);
    }
    std::signal(SIGXFSZ, previousHandler);
    // And a later save replaces it whole, leaving no temporary file behind.
    ASSERT_TRUE(manager->save(path.string()));
    EXPECT_EQ(readFile(path), manager->saveToBuffer());
    EXPECT_FALSE(fs::exists(directory / "keep.c64s.tmp"));
}

TEST_F(StateManagerTest, ATruncatedFileOnDiskIsRefused) {
    const fs::path path = directory / "cut.c64s";
    std::vector<uint8_t> bytes = *baseline;
    bytes.resize(bytes.size() - 100);
    writeFile(path, bytes);
    disturb();
    const std::vector<uint8_t> before = manager->saveToBuffer();
    EXPECT_FALSE(manager->load(path.string()));
    EXPECT_EQ(manager->saveToBuffer(), before);
}

}  // namespace

namespace {

TEST_F(StateManagerTest, ATapeComesBackWhereItWasAndARefusalLeavesItWhereItIs) {
    const std::string tape = TestData::path("media/testtape-c64-pal-normal.tap");
    ASSERT_TRUE(fs::exists(tape)) << "missing " << tape;
    MachineComponents& c = parts();
    c.mediaManager->tapePath = tape;
    c.mediaManager->insertTape();
    ASSERT_TRUE(c.mediaManager->tapeAttached);
    ASSERT_NE(c.cassette->tapeImage, nullptr);
    for (int i = 0; i < 20000; ++i) c.cassette->tapeImage->tick();
    const uint64_t position = c.cassette->tapeImage->pulseIndex();
    ASSERT_GT(position, 0u);
    c.cassette->play();
    const std::vector<uint8_t> saved = manager->saveToBuffer();
    const StateFile file = StateFile::parse(saved);
    EXPECT_GT(file.indexOf("CASS"), file.indexOf("MED0"));
    EXPECT_EQ(file.indexOf("TAP0"), file.indexOf("CASS") + 1);

    // The load gets past MED0 (which opens the tape again), CASS and TAP0, and only then meets a
    // broken chunk.
    StateFile broken = file;
    broken.chunks.push_back(StateFile::Chunk{"CPU0", {1, 2}});
    const std::vector<uint8_t> before = manager->saveToBuffer();
    EXPECT_FALSE(manager->loadFromBuffer(broken.build()));
    EXPECT_EQ(manager->saveToBuffer(), before) << differences(manager->saveToBuffer(), before);
    EXPECT_EQ(c.cassette->tapeImage->pulseIndex(), position);
    EXPECT_TRUE(c.cassette->playPressed);

    // A good load restores the deck's keys and the tape's place.
    for (int i = 0; i < 5000; ++i) c.cassette->tapeImage->tick();
    ASSERT_TRUE(manager->loadFromBuffer(saved)) << manager->lastError();
    ASSERT_NE(c.cassette->tapeImage, nullptr);
    EXPECT_EQ(c.cassette->tapeImage->pulseIndex(), position);
    EXPECT_TRUE(c.cassette->playPressed);
    EXPECT_TRUE(c.mediaManager->tapeAttached);
    c.mediaManager->tapeEject();
}

}  // namespace

namespace {

// Where a chunk keeps the version of its payload: the first field, or for the processor's run-time
// chunk the mark of the instruction block after its 24 bytes of fields. The processor's registers,
// the SID's chunks and the tape position carry none: their payloads have never changed.
struct VersionField {
    const char* tag;
    size_t offset;  // into the payload; the field is a U32 unless `byteWide`
    bool byteWide;
};
constexpr VersionField kVersionFields[] = {
    {"SYS0", 0, false}, {"CPUX", 24, true}, {"CIA1", 0, false}, {"CI1X", 0, false}, {"CIA2", 0, false},
    {"CI2X", 0, false}, {"VIC0", 0, false}, {"VICX", 0, false}, {"PLA0", 0, false}, {"MEM0", 0, false},
    {"IEC0", 0, false}, {"INPT", 0, false}, {"MED0", 0, false}, {"CART", 0, false}, {"CASS", 0, false},
    {"REU0", 0, false},
};
// "PROG" has a version, but a later one still names its writer first and is read.
constexpr const char* kUnversioned[] = {"CPU0", "SID0", "SIDX", "TAP0", "PROG"};

}  // namespace

// Every chunk a state can hold, at a version after the one this program writes: the load is
// refused, the message names the chunk, and the running machine is left as it was. Chunks only a
// fitted medium writes (cartridge, tape, REU) are put at the file's end.
TEST_F(StateManagerTest, AChunkOfALaterVersionIsRefusedByName) {
    StateFile good = StateFile::parse(*baseline);
    for (const char* tag : {"CART", "CASS", "REU0"}) {
        if (good.indexOf(tag) < 0) good.chunks.push_back({tag, std::vector<uint8_t>(64, 0)});
    }
    for (const StateFile::Chunk& chunk : good.chunks) {
        const bool versioned = std::any_of(std::begin(kVersionFields), std::end(kVersionFields),
                                           [&](const VersionField& f) { return chunk.tag == f.tag; });
        const bool unversioned = std::any_of(std::begin(kUnversioned), std::end(kUnversioned),
                                             [&](const char* tag) { return chunk.tag == tag; });
        EXPECT_TRUE(versioned || unversioned) << chunk.tag << " has no entry in the table";
    }
    for (const VersionField& field : kVersionFields) {
        SCOPED_TRACE(field.tag);
        StateFile file = good;
        const int index = file.indexOf(field.tag);
        ASSERT_GE(index, 0);
        std::vector<uint8_t>& payload = file.chunks[size_t(index)].payload;
        ASSERT_GT(payload.size(), field.offset + 4);
        if (field.byteWide) {
            payload[field.offset] = uint8_t(payload[field.offset] + 1);
        } else {
            for (int i = 0; i < 4; ++i) payload[field.offset + size_t(i)] = i == 0 ? 0x40 : 0;  // version 64
        }
        disturb();
        const std::vector<uint8_t> before = manager->saveToBuffer();
        EXPECT_FALSE(manager->loadFromBuffer(file.build(), field.tag));
        EXPECT_NE(manager->lastError().find(field.tag), std::string::npos) << manager->lastError();
        EXPECT_EQ(manager->saveToBuffer(), before);
    }
}
