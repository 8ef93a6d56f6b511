#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cartridge/Cartridge.h"
#include "cartridge/IDE64Mapper.h"
#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"
#include "tests/cartridge/IDE64TestImage.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The IDE64 ROM assembled from tests/machine/asm/ide64rom.asm, without its load address.
Bytes assembledRom() {
    const std::string text = readWholeFile(std::string(BRINVALE_ASM_DIR) + "/ide64rom.prg");
    return text.size() < 2 ? Bytes() : Bytes(text.begin() + 2, text.end());
}

// The ROM as a type-39 image: one 16 KB CHIP packet per bank.
CrtWriter assembledIde64(const Bytes& rom) {
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) {
        const auto start = rom.begin() + bank * 16384;
        image.chip(bank, 0x8000, Bytes(start, start + 16384));
    }
    return image;
}

struct Ide64Machine {
    explicit Ide64Machine(const CrtWriter& image = plainIde64())
        : media(*machine.parts().mediaManager), bridge(*machine.parts().uiBridge) {
        stateManagerOf(*machine.computer);
        image.writeTo(dir.file("ide64.crt"));
        media.cartridgePath = dir.file("ide64.crt");
        media.attachCartridge();
    }
    UiStatusSnapshot run(UiAction action) {
        machine.parts().emulatorUI->postAction(action);
        bridge.processCommands();
        return bridge.buildSnapshot();
    }
    IDE64Mapper& mapper() {
        return dynamic_cast<IDE64Mapper&>(*machine.parts().cartridge->mapper);
    }
    // Runs frames until the byte at `address` holds `value`; false after `frames` frames.
    bool runUntil(uint16_t address, uint8_t value, int frames = 50) {
        for (int frame = 0; frame < frames; ++frame) {
            if (machine.parts().memory->ram[address] == value) return true;
            machine.session->runFrame();
        }
        return machine.parts().memory->ram[address] == value;
    }
    static UiAction action(UiActionKind kind, int unit, const std::string& path = "") {
        UiAction a = UiAction::of(kind);
        a.ide64Unit = unit;
        a.path = path;
        return a;
    }

    ScratchDir dir;
    BootedMachine machine{"PAL"};
    MediaManager& media;
    UIBridge& bridge;
};

TEST(IDE64Machine, MenuActionsReachTheSlots) {
    Ide64Machine m;
    ASSERT_TRUE(m.media.cartridgeAttached);
    UiStatusSnapshot shown = m.bridge.buildSnapshot();
    ASSERT_TRUE(shown.hasIde64);
    ASSERT_EQ(shown.ide64Slots.size(), 2u);
    EXPECT_EQ(shown.ide64Slots[1].label, "Device 1");
    EXPECT_FALSE(shown.ide64Slots[0].attached);

    const std::string disk = m.dir.file("disk.hdd");
    writeIde64Image(disk, 32);
    UiAction load = Ide64Machine::action(UiActionKind::Ide64LoadImage, 1, disk);
    load.readOnly = true;
    shown = m.run(load);
    EXPECT_TRUE(shown.ide64Slots[1].attached);
    EXPECT_TRUE(shown.ide64Slots[1].readOnly);
    EXPECT_FALSE(shown.ide64Slots[1].dirty);
    EXPECT_EQ(shown.ide64Slots[1].sectorCount, 32u);
    EXPECT_TRUE(shown.failureMessages.empty());

    UiAction create = Ide64Machine::action(UiActionKind::Ide64CreateImage, 0, m.dir.file("new.hdd"));
    create.ide64Size = 100;
    shown = m.run(create);
    EXPECT_TRUE(shown.ide64Slots[0].attached);
    EXPECT_FALSE(shown.ide64Slots[0].dirty);
    EXPECT_EQ(std::filesystem::file_size(m.dir.file("new.hdd")), 51200u);
    shown = m.run(Ide64Machine::action(UiActionKind::Ide64SaveImage, 0));
    EXPECT_TRUE(m.media.lastMessage.empty());

    shown = m.run(Ide64Machine::action(UiActionKind::Ide64EjectImage, 1));
    EXPECT_FALSE(shown.ide64Slots[1].attached);
    EXPECT_TRUE(shown.ide64Slots[0].attached);

    // Refusals name the unit, the operation, why and the path, once, and leave the slot as it was.
    testing::internal::CaptureStderr();
    shown = m.run(Ide64Machine::action(UiActionKind::Ide64LoadImage, 0, m.dir.file("missing.hdd")));
    const std::string line = "Error: IDE64 unit 0: load failed: Cannot read the image: No such file or directory (" +
                             m.dir.file("missing.hdd") + ")";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(shown.failureMessages, std::vector<std::string>{line});
    EXPECT_TRUE(shown.ide64Slots[0].attached);
    EXPECT_EQ(shown.ide64Slots[0].sectorCount, 100u);
}

// Every field of the snapshot's cartridge part, as the bridge reads it from the plugged-in mapper.
TEST(IDE64Machine, SnapshotShowsTheResetButtonAndEachSlotsFlags) {
    Ide64Machine m;
    UiStatusSnapshot shown = m.bridge.buildSnapshot();
    ASSERT_EQ(shown.buttons.size(), 1u);
    EXPECT_EQ(shown.buttons[0].id, 0);
    EXPECT_EQ(shown.buttons[0].label, "Reset");
    EXPECT_TRUE(shown.buttons[0].enabled);
    EXPECT_TRUE(shown.switches.empty());
    ASSERT_EQ(shown.ide64Slots.size(), 2u);
    for (int unit = 0; unit < 2; ++unit) {
        EXPECT_EQ(shown.ide64Slots[size_t(unit)].unit, unit);
        EXPECT_EQ(shown.ide64Slots[size_t(unit)].label, "Device " + std::to_string(unit));
    }

    // A blank image whose file could not be written stays in its device, unsaved: dirty, and the
    // pass reports the failure. Ejecting it would lose it, so that is refused too.
    UiAction create = Ide64Machine::action(UiActionKind::Ide64CreateImage, 1, m.dir.file("missing/new.hdd"));
    create.ide64Size = 64;
    shown = m.run(create);
    const Ide64SlotView& blank = shown.ide64Slots[1];
    EXPECT_TRUE(blank.attached);
    EXPECT_TRUE(blank.dirty);
    EXPECT_FALSE(blank.readOnly);
    EXPECT_EQ(blank.sectorCount, 64u);
    ASSERT_EQ(shown.failureMessages.size(), 1u);
    EXPECT_NE(shown.failureMessages[0].find("IDE64 unit 1"), std::string::npos);
    shown = m.run(Ide64Machine::action(UiActionKind::Ide64EjectImage, 1));
    EXPECT_TRUE(shown.ide64Slots[1].attached);
    EXPECT_EQ(shown.failureMessages.size(), 1u);

    // Without the cartridge the menu has nothing to show.
    shown = m.run(UiAction::of(UiActionKind::EjectCartridge));
    EXPECT_FALSE(shown.hasIde64);
    EXPECT_TRUE(shown.ide64Slots.empty());
    EXPECT_TRUE(shown.buttons.empty());
}

TEST(IDE64Machine, RegistersThroughTheProcessorsBus) {
    Ide64Machine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    const std::string disk = m.dir.file("disk.hdd");
    const std::string original = writeIde64Image(disk, 64);
    ASSERT_TRUE(m.media.ide64.ide64LoadImage(0, disk, false));
    Memory& memory = *m.machine.parts().memory;
    EXPECT_EQ(memory.read(0xDE32), 0x12);

    auto setRegister = [&](uint16_t address, uint8_t value) {
        memory.write(0xDE30, value);
        memory.write(address, 0);
    };
    setRegister(0xDE22, 1);
    setRegister(0xDE23, 9);
    setRegister(0xDE24, 0);
    setRegister(0xDE25, 0);
    setRegister(0xDE26, 0xE0);
    setRegister(0xDE27, 0x30);
    for (int word = 0; word < 256; ++word) {
        memory.write(0xDE30, 0xA0);
        memory.write(0xDE31, 0x0A);
        memory.write(0xDE20, 0);
    }
    EXPECT_EQ(memory.read(0xDE27), 0x50);
    std::string expected = original;
    for (int i = 0; i < 512; ++i) expected[9 * 512 + i] = (i % 2 == 0) ? '\xA0' : '\x0A';
    EXPECT_EQ(readWholeFile(disk), expected);

    setRegister(0xDE27, 0x20);
    EXPECT_EQ(memory.read(0xDE20), 0xA0);
    EXPECT_EQ(memory.read(0xDE31), 0x0A);
}

}  // namespace

namespace {

// What the routine of ide64rom.asm records from $0C00, given the machine's BASIC and KERNAL bytes at
// $B000 and $F000.
Bytes expectedRecords(uint8_t basicB000, uint8_t kernalF000) {
    Bytes expected = {0x12};
    // Per mode: the status byte's lines, and what $B000 and $F000 show for bank b.
    struct Mode {
        uint8_t lines;
        int b000;  // -1: the bank's ROMH mark
        int f000;
    };
    const Mode modes[] = {{0x02, basicB000, kernalF000}, {0x00, -1, kernalF000}, {0x01, -1, -1}};
    for (const Mode& mode : modes) {
        if (mode.lines != 0x02) expected.push_back(static_cast<uint8_t>(0x10 | mode.lines));
        for (uint8_t bank = 0; bank < 4; ++bank) {
            const uint8_t romh = static_cast<uint8_t>(0x20 + bank);
            expected.push_back(static_cast<uint8_t>(0x10 | mode.lines | bank << 2));
            expected.push_back(static_cast<uint8_t>(0x10 + bank));
            expected.push_back(mode.b000 < 0 ? romh : static_cast<uint8_t>(mode.b000));
            expected.push_back(mode.f000 < 0 ? romh : static_cast<uint8_t>(mode.f000));
            expected.push_back(static_cast<uint8_t>(0x30 + bank));
        }
    }
    // Ultimax cartridge RAM at $1000/$C000, then 8K again with the machine's own $1000/$C000.
    for (uint8_t value : {0xC1, 0xC2, 0x12, 0x11, 0x22}) expected.push_back(value);
    // The year written and read back; a burst of registers 0-7 of a new clock, then $FF.
    for (uint8_t value : {0x25, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x25, 0x00, 0xFF}) expected.push_back(value);
    // ATA status before and after IDENTIFY, WRITE and READ.
    for (uint8_t value : {0x50, 0x50, 0x50, 0x50}) expected.push_back(value);
    // Switched off ($DEFB = $01): both lines released, $9000 the machine's RAM, $DEFD ignored.
    for (uint8_t value : {0x13, 0x5A, 0x13, 0x5A}) expected.push_back(value);
    return expected;
}

// A word of the IDENTIFY block as the routine stored it (low byte first).
uint16_t identifyWord(const Memory& memory, int word) {
    return static_cast<uint16_t>(memory.ram[0x2000 + word * 2] | memory.ram[0x2001 + word * 2] << 8);
}

// An ATA string of the IDENTIFY block: the first character of each pair is in the word's high byte.
std::string identifyText(const Memory& memory, int firstWord, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(memory.ram[0x2000 + firstWord * 2 + (i ^ 1)]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(IDE64Machine, AssembledRomDrivesTheCartridgeFromAProgram) {
    const Bytes rom = assembledRom();
    ASSERT_EQ(rom.size(), 65536u);
    Ide64Machine m(assembledIde64(rom));
    Memory& memory = *m.machine.parts().memory;
    // Attaching starts the routine once without an image; clear its trail before the real run.
    ASSERT_TRUE(m.runUntil(0x0FFF, 0xA5));
    for (uint16_t address = 0x0C00; address < 0x1000; ++address) memory.pokeRam(address, 0);

    const std::string disk = m.dir.file("disk.hdd");
    const std::string original = writeIde64Image(disk, 2016);
    m.machine.parts().emulatorUI->postAction(Ide64Machine::action(UiActionKind::Ide64LoadImage, 0, disk));
    m.machine.parts().emulatorUI->postAction(UiAction::of(UiActionKind::ColdReset));
    m.bridge.processCommands();
    ASSERT_TRUE(m.runUntil(0x0FFF, 0xA5));

    const Bytes expected = expectedRecords(memory.basicRom[0x1000], memory.kernalRom[0x1000]);
    const Bytes recorded(memory.ram.begin() + 0x0C00, memory.ram.begin() + 0x0C00 + static_cast<long>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorded[i], expected[i]) << "record " << i;
    }
    // Ultimax mode wrote the cartridge's RAM (offsets $1000 and $4000), not the machine's.
    const Cartridge& cartridge = *m.machine.parts().cartridge;
    EXPECT_EQ(cartridge.readRam(0x1000), 0xC1);
    EXPECT_EQ(cartridge.readRam(0x4000), 0xC2);
    EXPECT_EQ(m.mapper().realTimeClock().yearValue(), 2025);
    EXPECT_TRUE(m.mapper().isDisabled());

    EXPECT_EQ(identifyWord(memory, 0), 0x0040);
    EXPECT_EQ(identifyWord(memory, 1), 2);
    EXPECT_EQ(identifyWord(memory, 3), 16);
    EXPECT_EQ(identifyWord(memory, 6), 63);
    EXPECT_EQ(identifyWord(memory, 49), 0x0200);
    EXPECT_EQ(identifyWord(memory, 60) | identifyWord(memory, 61) << 16, 2016);
    EXPECT_EQ(identifyText(memory, 27, 40), "IDE64 Image Device");

    // Sector 5 in the file holds the written words; nothing else changed. Sector 3 reached RAM.
    std::string written = original;
    for (int i = 0; i < 256; ++i) {
        written[5 * 512 + i * 2] = static_cast<char>(i);
        written[5 * 512 + i * 2 + 1] = static_cast<char>(i ^ 0xFF);
    }
    EXPECT_TRUE(readWholeFile(disk) == written);
    for (uint32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(memory.ram[0x2200 + i], ide64Pattern(3, i)) << "byte " << i;
    }

    // Only the Reset button brings the switched-off cartridge back: 8K mode, bank 0, its start code.
    UiAction reset = UiAction::of(UiActionKind::PressCartridgeButton);
    reset.buttonId = 0;
    m.run(reset);
    ASSERT_TRUE(m.runUntil(0x0FFF, 0x5B));
    EXPECT_EQ(memory.ram[0x0FFD], 0x12);
    EXPECT_EQ(memory.ram[0x0FFE], 0x10);
    EXPECT_FALSE(m.mapper().isDisabled());
}

}  // namespace

namespace {

// Puts the machine's IDE64 mid-transfer: 16K mode, bank 2, a READ of four sectors begun on an
// attached image, the clock's year written.
void startTransfer(Ide64Machine& m, const std::string& disk) {
    writeIde64Image(disk, 64);
    ASSERT_TRUE(m.media.ide64.ide64LoadImage(0, disk, false));
    Memory& memory = *m.machine.parts().memory;
    auto setRegister = [&](uint16_t address, uint8_t value) {
        memory.write(0xDE30, value);
        memory.write(address, 0);
    };
    memory.write(0xDE34, 0);
    memory.write(0xDEFC, 0);
    setRegister(0xDE22, 4);
    setRegister(0xDE23, 1);
    setRegister(0xDE26, 0xE0);
    setRegister(0xDE27, 0x20);
    ASSERT_EQ(memory.read(0xDE27), 0x58);
    (void)memory.read(0xDE20);
    (void)memory.read(0xDE31);
}

TEST(IDE64Machine, WholeMachineStateTravelsWithoutTheImages) {
    Ide64Machine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    startTransfer(m, m.dir.file("disk.hdd"));
    Memory& memory = *m.machine.parts().memory;
    StateManager& states = stateManagerOf(*m.machine.computer);
    const std::vector<uint8_t> saved = states.saveToBuffer();
    ASSERT_NE(StateFile::parse(saved).indexOf("CART"), -1);

    // A refused file keeps the running cartridge, its image and its registers.
    std::vector<uint8_t> cut = saved;
    cut.resize(cut.size() - 100);
    EXPECT_FALSE(states.loadFromBuffer(cut));
    EXPECT_TRUE(m.mapper().hasImage(0));
    EXPECT_TRUE(states.saveToBuffer() == saved);

    memory.write(0xDE32, 0);
    memory.write(0xDEFD, 0);
    memory.pokeRam(0x3000, 0x77);
    ASSERT_TRUE(states.loadFromBuffer(saved)) << states.lastError();
    EXPECT_EQ(memory.read(0xDE32), 0x18);
    EXPECT_EQ(memory.read(0xA000), CrtWriter::pattern(16384, 2 * 16)[0x2000]);  // bank 2's ROMH
    EXPECT_NE(memory.ram[0x3000], 0x77);
    // The loaded cartridge starts without images: the transfer saved in flight ends in the abort.
    UiStatusSnapshot shown = m.bridge.buildSnapshot();
    ASSERT_EQ(shown.ide64Slots.size(), 2u);
    EXPECT_FALSE(shown.ide64Slots[0].attached);
    EXPECT_EQ(memory.read(0xDE27), 0x51);
    for (int frame = 0; frame < 3; ++frame) m.machine.session->runFrame();
}

// The "ID64" chunk nested at the end of a machine state's "CART" chunk, cut out so a test can put
// another payload in its place with every length around it right.
struct Ide64Chunk {
    explicit Ide64Chunk(const std::vector<uint8_t>& state) : file(StateFile::parse(state)) {
        cart = file.indexOf("CART");
        if (cart < 0) return;
        const std::vector<uint8_t>& outer = file.chunks[size_t(cart)].payload;
        for (size_t at = outer.size() >= 8 ? outer.size() - 8 : 0; at > 0; --at) {
            if (std::string(outer.begin() + long(at), outer.begin() + long(at) + 4) != "ID64") continue;
            const uint32_t length = outer[at + 4] | outer[at + 5] << 8 | outer[at + 6] << 16 | uint32_t(outer[at + 7]) << 24;
            if (at + 8 + length != outer.size()) continue;
            offset = at;
            payload.assign(outer.begin() + long(at) + 8, outer.end());
            return;
        }
    }
    bool found() const { return !payload.empty(); }

    std::vector<uint8_t> with(const std::vector<uint8_t>& replacement) const {
        StateFile copy = file;
        std::vector<uint8_t>& outer = copy.chunks[size_t(cart)].payload;
        outer.resize(offset + 4);
        StateFile::appendU32(outer, static_cast<uint32_t>(replacement.size()));
        outer.insert(outer.end(), replacement.begin(), replacement.end());
        return copy.build();
    }

    // Payload offsets: version (4), the ATA controller's 544 bytes, the clock's 56, 11 control
    // bytes, then the ROM vector's count.
    static constexpr size_t kAta = 4, kClock = kAta + 544, kRomCount = kClock + 56 + 11;

    StateFile file;
    int cart = -1;
    size_t offset = 0;
    std::vector<uint8_t> payload;
};

// A machine running the plain IDE64 at READY with an image and a READ in flight; the state saved
// there, and the running machine a few frames on, so a half-applied load would show.
struct Ide64FuzzTarget {
    Ide64FuzzTarget() : states(stateManagerOf(*m.machine.computer)) {
        m.machine.bootToReady();
        startTransfer(m, m.dir.file("disk.hdd"));
        good = states.saveToBuffer();
        for (int frame = 0; frame < 3; ++frame) m.machine.session->runFrame();
        m.machine.parts().memory->pokeRam(0xC000, 0x42);
        running = states.saveToBuffer();
    }
    // Loads `damaged`: a refusal must change nothing; an accepted file must run and survive the
    // register accesses that use the loaded transfer and clock fields.
    void feed(const std::vector<uint8_t>& damaged, int iteration, int& refused, int& accepted) {
        const std::vector<uint8_t> before = states.saveToBuffer();
        if (!states.loadFromBuffer(damaged)) {
            ++refused;
            ASSERT_TRUE(states.saveToBuffer() == before) << "iteration " << iteration << ": " << states.lastError();
            return;
        }
        ++accepted;
        Memory& memory = *m.machine.parts().memory;
        for (int i = 0; i < 300; ++i) {
            (void)memory.read(0xDE20);
            (void)memory.read(0xDE31);
            memory.write(0xDE20, 0);
            (void)memory.read(0xDE5F);
            memory.write(0xDE5F, uint8_t(i));
        }
        (void)memory.read(0xDE60);
        (void)memory.read(0xA000);
        (void)memory.read(0x1000);
        m.machine.session->runFrame();
        m.machine.computer->paused.exchange(0);
        ASSERT_TRUE(states.loadFromBuffer(running)) << "iteration " << iteration << ": " << states.lastError();
    }

    Ide64Machine m;
    StateManager& states;
    std::vector<uint8_t> good;
    std::vector<uint8_t> running;
};

// One field of the chunk at a time, set where no IDE64 of this program puts it: each file is refused
// with the field named and the machine left as it was.
TEST(Ide64StateFuzz, NamedDamagesAreRefusedWithNothingChanged) {
    Ide64FuzzTarget target;
    const Ide64Chunk chunk(target.good);
    ASSERT_TRUE(chunk.found());
    constexpr size_t kControl = Ide64Chunk::kClock + 56;  // status, copy, 3 bank bytes, mode, ...
    constexpr size_t kRom = kControl + 10;
    ASSERT_EQ(chunk.payload.at(kRom + 2), 1) << "the ROM vector's count (64 KB) follows the control bytes";
    struct Row {
        const char* name;
        const char* field;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const auto put16 = [](std::vector<uint8_t>& p, size_t at, uint16_t value) {
        p.at(at) = uint8_t(value);
        p.at(at + 1) = uint8_t(value >> 8);
    };
    const Row rows[] = {
        {"a buffer end past the buffer", "ATA buffer end", [&](auto& p) { put16(p, Ide64Chunk::kAta + 4, 600); }},
        {"a buffer position past its end", "ATA buffer position",
         [&](auto& p) { put16(p, Ide64Chunk::kAta + 2, 513), put16(p, Ide64Chunk::kAta + 4, 512); }},
        {"a fifth ATA phase", "ATA phase", [](auto& p) { p.at(Ide64Chunk::kAta + 14) = 4; }},
        {"a fourth transfer direction", "ATA transfer direction", [](auto& p) { p.at(Ide64Chunk::kAta + 15) = 3; }},
        {"a clock 200 bits into its byte", "clock's bit count", [](auto& p) { p.at(Ide64Chunk::kClock + 17) = 200; }},
        {"a fifth clock serial state", "clock's serial state", [](auto& p) { p.at(Ide64Chunk::kClock + 14) = 4; }},
        {"a clock burst past the clock's RAM", "clock's burst index", [](auto& p) { p.at(Ide64Chunk::kClock + 18) = 32; }},
        {"a clock address past its registers", "clock's address", [](auto& p) { p.at(Ide64Chunk::kClock + 20) = 32; }},
        {"a clock flag of 2", "clock's flag", [](auto& p) { p.at(Ide64Chunk::kClock + 10) = 2; }},
        {"a fifth cartridge mode", "IDE64 mode", [](auto& p) { p.at(kControl + 5) = 4; }},
        {"a switch-off flag of 2", "IDE64 switch-off flag", [](auto& p) { p.at(kControl + 9) = 2; }},
        {"a ROM of 100 bytes", "IDE64 ROM size",
         [](auto& p) {
             p.resize(kRom);
             StateFile::appendU32(p, 100);
             p.insert(p.end(), 100, 0xEA);
             StateFile::appendU32(p, 0);
         }},
        {"spare RAM with bytes in it", "IDE64 spare RAM",
         [](auto& p) {
             p.resize(p.size() - 4);
             StateFile::appendU32(p, 4);
             p.insert(p.end(), 4, 0x55);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> payload = chunk.payload;
        row.damage(payload);
        int refused = 0, accepted = 0;
        target.feed(chunk.with(payload), 0, refused, accepted);
        EXPECT_EQ(refused, 1);
        const std::string& message = target.states.lastError();
        EXPECT_NE(message.find("the CART chunk"), std::string::npos) << message;
        EXPECT_NE(message.find(row.field), std::string::npos) << message;
        EXPECT_TRUE(target.m.mapper().hasImage(0));
    }
    // The splice itself is sound: the untouched payload loads.
    EXPECT_TRUE(target.states.loadFromBuffer(chunk.with(chunk.payload))) << target.states.lastError();
}

int fuzzIterations() {
    if (const char* text = std::getenv("BRINVALE_STATE_FUZZ_ITERATIONS")) {
        const int count = std::atoi(text);
        if (count > 0) return count / 2 + 1;
    }
    return 600;
}

// Damage aimed at the fields the cartridge's readers must check: the transfer and clock fields,
// the control bytes, the ROM vector's length and a payload cut short.
TEST(Ide64StateFuzz, DamagedChunksAreRefusedWholeOrRunSafely) {
    Ide64FuzzTarget target;
    const Ide64Chunk chunk(target.good);
    ASSERT_TRUE(chunk.found());
    std::mt19937 rng(0x1DE64u);
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    const size_t fieldsEnd = Ide64Chunk::kRomCount + 4;
    int refused = 0, accepted = 0;
    const int count = fuzzIterations();
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> payload = chunk.payload;
        auto put16 = [&](size_t at, uint16_t value) {
            payload[at] = uint8_t(value);
            payload[at + 1] = uint8_t(value >> 8);
        };
        auto nearLimit = [&](uint16_t limit) {
            const uint16_t values[] = {0, uint16_t(limit - 2), uint16_t(limit - 1), limit, uint16_t(limit + 1),
                                       uint16_t(limit + 88), uint16_t(rng())};
            return values[below(std::size(values))];
        };
        switch (below(6)) {
        case 4:  // the transfer fields together: an idle controller still reads and writes its buffer
            put16(Ide64Chunk::kAta + 2, nearLimit(512));
            put16(Ide64Chunk::kAta + 4, nearLimit(512));
            payload[Ide64Chunk::kAta + 14] = uint8_t(below(5));
            payload[Ide64Chunk::kAta + 15] = uint8_t(below(4));
            break;
        case 5:  // the clock's serial fields together, with the chip enabled
            payload[Ide64Chunk::kClock + 13] = 1;
            payload[Ide64Chunk::kClock + 14] = uint8_t(below(5));
            payload[Ide64Chunk::kClock + 17] = uint8_t(nearLimit(8));
            payload[Ide64Chunk::kClock + 18] = uint8_t(nearLimit(31));
            payload[Ide64Chunk::kClock + 20] = uint8_t(nearLimit(31));
            payload[Ide64Chunk::kClock + 23] = uint8_t(below(3));
            break;
        case 0:  // a few bytes among the registers, transfer and clock fields
            for (size_t n = 1 + below(4); n > 0; --n) payload[4 + below(fieldsEnd - 4)] = uint8_t(rng());
            break;
        case 1: {  // one small field set to a value near its limit or anywhere
            const size_t fields[] = {Ide64Chunk::kAta + 2, Ide64Chunk::kAta + 4, Ide64Chunk::kAta + 14,
                                     Ide64Chunk::kAta + 15, Ide64Chunk::kClock + 14, Ide64Chunk::kClock + 17,
                                     Ide64Chunk::kClock + 18, Ide64Chunk::kClock + 20, Ide64Chunk::kClock + 21,
                                     Ide64Chunk::kClock + 22, Ide64Chunk::kRomCount - 6, Ide64Chunk::kRomCount - 1};
            const uint8_t values[] = {0, 1, 2, 3, 4, 7, 8, 9, 30, 31, 32, 0xFF, uint8_t(rng())};
            payload[fields[below(std::size(fields))]] = values[below(std::size(values))];
            break;
        }
        case 2: {  // the ROM vector of another length, its bytes following
            const uint32_t sizes[] = {0, 1, 100, 16384, 65535, 65537, uint32_t(rng() % 70000)};
            const uint32_t size = sizes[below(std::size(sizes))];
            payload.resize(Ide64Chunk::kRomCount);
            StateFile::appendU32(payload, size);
            payload.insert(payload.end(), size, 0x60);
            StateFile::appendU32(payload, 0);
            break;
        }
        default:  // cut short
            payload.resize(below(payload.size()));
            break;
        }
        target.feed(chunk.with(payload), i, refused, accepted);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(refused, count / 4);
    EXPECT_GT(accepted, 0);
    RecordProperty("refused", refused);
    RecordProperty("accepted", accepted);
}

}  // namespace
