// Cartridge loading in the early program: the IDE64 image is refused whole (its ROM comes only from
// a save state), the IDE64 has no cartridge RAM, and only its Reset button powers it on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/IDE64Mapper.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/StateManager.h"
#include "support/ChunkFuzz.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/early/IDE64StateChunk.h"
#include "tests/machine/StateTestSupport.h"

namespace {

IDE64StateChunk chunkWithRom() {
    IDE64StateChunk chunk;
    chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
    return chunk;
}

// The IDE64 the chunk describes in a booted machine's port, the machine told it is there.
testing::AssertionResult plugIn(MachineComponents& parts, const IDE64StateChunk& chunk) {
    if (!loadCart(*parts.cartridge, chunk.cartFile())) return testing::AssertionFailure() << parts.cartridge->lastError();
    parts.mediaManager->cartridgeAttached = true;
    parts.memory->setCartridgeAttached(true);
    parts.pla->cartridgeAttached = true;
    return testing::AssertionSuccess();
}

TEST(EarlyCartridgeLoading, IDE64ImageIsRefusedAndTheRunningCartridgeStays) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "over a running cartridge" : "into an empty port");
        CartridgePort port;
        if (running) {
            ASSERT_TRUE(port.load(CrtWriter().lines(0, 1).chip(0, 0x8000, CrtWriter::pattern(8192, 3)), "game.crt"));
        }
        const CartridgePort::Picture before = port.picture();
        EXPECT_FALSE(port.load(IDE64StateChunk::image(), "ide64.crt"));
        EXPECT_NE(port.cartridge.lastError().find("Unable to place bank 0"), std::string::npos)
            << port.cartridge.lastError();
        EXPECT_TRUE(port.picture() == before);
        EXPECT_TRUE(port.cartridge.cartRam.empty());
        EXPECT_FALSE(std::filesystem::exists(port.dir.file("ide64.cartpersist")));
    }
}

// The early program takes images by the same checks: a bank the mapper cannot select, a packet
// over another, an unknown hardware type are refused, naming the packet, before the IDE64's own
// refusal.
TEST(EarlyCartridgeLoading, ImagesAreCheckedPacketByPacket) {
    using Bytes = std::vector<uint8_t>;
    CrtWriter ide64 = IDE64StateChunk::image();
    ide64.chip(4, 0x8000, Bytes(16384, 4));
    const std::pair<CrtWriter, const char*> rows[] = {
        {CrtWriter().chip(0, 0x8000, Bytes(8192, 1)).chip(256, 0x8000, Bytes(8192, 2)),
         "Error: CHIP packet 2 (offset $2050, bank 256, 8 KB at $8000): bank 256 is not one this cartridge has: it has "
         "bank 0 only"},
        {CrtWriter().chip(0, 0x8000, Bytes(8192, 1)).chip(0, 0x9000, Bytes(4096, 2)),
         "Error: CHIP packet 2 (offset $2050, bank 0, 4 KB at $9000): it overlaps CHIP packet 1 (offset $0040, bank 0, "
         "8 KB at $8000)"},
        {ide64,
         "Error: CHIP packet 5 (offset $10080, bank 4, 16 KB at $8000): bank 4 is beyond the banks this cartridge can "
         "select (0-3)"},
        {CrtWriter().hardwareType(65535).chip(0, 0x8000, Bytes(8192, 1)),
         "Error: hardware type 65535 is not a cartridge type this emulator knows"},
    };
    for (const auto& [image, reason] : rows) {
        CartridgePort port;
        const CartridgePort::Picture before = port.picture();
        EXPECT_FALSE(port.load(image));
        EXPECT_EQ(port.cartridge.lastError(), reason);
        EXPECT_TRUE(port.picture() == before);
    }
}

// A save state is the only way in: the "CART" chunk needs no cartridge RAM for the IDE64 here.
TEST(EarlyCartridgeLoading, IDE64FromASaveStateWithoutCartridgeRam) {
    CartridgePort port;
    ASSERT_TRUE(loadCart(port.cartridge, chunkWithRom().cartFile())) << port.cartridge.lastError();
    ASSERT_NE(dynamic_cast<IDE64Mapper*>(port.cartridge.mapper.get()), nullptr);
    EXPECT_FALSE(port.cartridge.hasRam);
    EXPECT_EQ(port.memory.read(0x8000), 0xFF) << "power-on registers map nothing";
    port.memory.write(0xDE32, 0x00);
    EXPECT_EQ(port.memory.read(0x8000), IDE64StateChunk::romByte(0));
    EXPECT_EQ(port.memory.read(0xA001), IDE64StateChunk::romByte(0x2001));

    IDE64StateChunk noRom;
    EXPECT_FALSE(loadCart(port.cartridge, noRom.cartFile())) << "no ROM in the chunk: nothing to place";
    EXPECT_EQ(port.memory.read(0x8000), IDE64StateChunk::romByte(0)) << "the running IDE64 stays";
}

// A cold reset does not power the cartridge on in this program: a killed IDE64 stays killed until
// its Reset button is pressed.
TEST(EarlyCartridgeLoading, OnlyTheResetButtonPowersTheIDE64On) {
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    IDE64StateChunk chunk = chunkWithRom();
    chunk.de32 = chunk.de32Copy = 0x00;
    ASSERT_TRUE(plugIn(parts, chunk));
    Memory& memory = *parts.memory;
    ASSERT_EQ(memory.read(0x8000), IDE64StateChunk::romByte(0));
    auto* mapper = dynamic_cast<IDE64Mapper*>(parts.cartridge->mapper.get());
    ASSERT_NE(mapper, nullptr);

    memory.write(0xDEFB, 0x01);
    ASSERT_TRUE(mapper->isKilled());
    machine.computer->coldReset();
    EXPECT_TRUE(mapper->isKilled());
    EXPECT_EQ(memory.read(0xDE32), 0x00);
    parts.mediaManager->pressCartridgeButton(0);
    EXPECT_FALSE(mapper->isKilled());
    EXPECT_EQ(memory.read(0xDE32), 0x13);
    memory.write(0xDE32, 0x04);
    EXPECT_EQ(memory.read(0x8000), IDE64StateChunk::romByte(0x4000));
}

// The machine's save state carries the IDE64 (ROM, registers) and brings it back; an "ID64" whose
// buffer size the 512-byte buffer cannot hold refuses the whole load and the machine runs on as it was.
TEST(EarlyCartridgeLoading, IDE64ThroughAMachineSaveState) {
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    ASSERT_TRUE(plugIn(parts, chunkWithRom()));
    Memory& memory = *parts.memory;
    memory.write(0xDE32, 0x04);
    memory.write(0xDE33, 0x5A);
    const std::vector<uint8_t> saved = parts.stateManager->saveToBuffer();
    ASSERT_FALSE(saved.empty());

    memory.write(0xDE32, 0x08);
    memory.write(0xDE33, 0x00);
    ASSERT_TRUE(parts.stateManager->loadFromBuffer(saved));
    EXPECT_EQ(memory.read(0xDE32), 0x04);
    EXPECT_EQ(memory.read(0xDE33), 0x5A);
    EXPECT_EQ(memory.read(0x8000), IDE64StateChunk::romByte(0x4000));

    std::vector<uint8_t> damaged = saved;
    const std::string tag = "ID64";
    const auto at = std::search(damaged.begin(), damaged.end(), tag.begin(), tag.end());
    ASSERT_NE(at, damaged.end());
    const size_t sizeField = static_cast<size_t>(at - damaged.begin()) + 8 + 4 + 2 + 2;
    damaged[sizeField] = 600 & 0xFF;
    damaged[sizeField + 1] = 600 >> 8;
    memory.write(0xDE32, 0x08);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parts.stateManager->loadFromBuffer(damaged));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(memory.read(0xDE32), 0x08);
    EXPECT_EQ(memory.read(0x8000), IDE64StateChunk::romByte(0x8000));
}

// A machine's save state with one field of its "ID64" chunk set where this IDE64 never puts it:
// refused with the field named, the machine left as it was.
TEST(EarlyCartridgeLoading, HostileIDE64FieldsAreRefusedAndNamed) {
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    ASSERT_TRUE(plugIn(parts, chunkWithRom()));
    StateManager& states = *parts.stateManager;
    states.errorStream = nullptr;
    machine.session->runFrame();
    const std::vector<uint8_t> saved = states.saveToBuffer();
    const StateFile file = StateFile::parse(saved);
    ASSERT_GE(file.indexOf("CART"), 0);
    const std::vector<uint8_t>& cart = file.chunks[size_t(file.indexOf("CART"))].payload;
    const std::string tag = "ID64";
    const auto found = std::find_end(cart.begin(), cart.end(), tag.begin(), tag.end());
    ASSERT_NE(found, cart.end());
    // The machine's own "ID64" chunk with the row's field changed, in place of the saved one.
    const auto withChunk = [&](const IDE64StateChunk& chunk) {
        StateFile damaged = file;
        std::vector<uint8_t>& payload = damaged.chunks[size_t(damaged.indexOf("CART"))].payload;
        payload.resize(static_cast<size_t>(found - cart.begin()));
        StateWriter w;
        chunk.write(w);
        payload.insert(payload.end(), w.buffer().begin(), w.buffer().end());
        return damaged.build();
    };
    struct Row {
        const char* name;
        const char* field;
        void (*damage)(IDE64StateChunk&);
    };
    const Row rows[] = {
        {"a buffer end past the buffer", "ATA buffer end", [](IDE64StateChunk& c) { c.size = 600; }},
        {"a buffer position past its end", "ATA buffer position", [](IDE64StateChunk& c) { c.size = 200, c.position = 300; }},
        {"a fifth ATA phase", "ATA phase", [](IDE64StateChunk& c) { c.state = 4; }},
        {"a fourth transfer direction", "ATA transfer direction", [](IDE64StateChunk& c) { c.direction = 3; }},
        {"a ROM past 64 KB", "IDE64 ROM size", [](IDE64StateChunk& c) { c.rom.resize(IDE64Mapper::kRomSize + 1); }},
        {"bytes in an image slot this revision has not", "IDE64 image slots", [](IDE64StateChunk& c) { c.imageB = {1, 2, 3}; }},
    };
    // The splice itself is sound: the chunk as the machine saves it loads.
    ASSERT_TRUE(states.loadFromBuffer(withChunk(chunkWithRom()))) << states.lastError();
    ASSERT_TRUE(states.loadFromBuffer(saved)) << states.lastError();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IDE64StateChunk chunk = chunkWithRom();
        row.damage(chunk);
        const std::vector<uint8_t> before = states.saveToBuffer();
        EXPECT_FALSE(states.loadFromBuffer(withChunk(chunk)));
        EXPECT_NE(states.lastError().find("the CART chunk"), std::string::npos) << states.lastError();
        EXPECT_NE(states.lastError().find(row.field), std::string::npos) << states.lastError();
        EXPECT_TRUE(states.saveToBuffer() == before);
    }
}

// Damaged "ID64" chunks inside a "CART" chunk: refused whole, or taken and run.
struct Ide64Rig {
    Ide64Rig() {
        // Small image and ROM, so that most of the damage lands in the IDE64's own fields.
        IDE64StateChunk chunk;
        chunk.rom = IDE64StateChunk::patternRom(300);
        chunk.de32 = chunk.de32Copy = 0x00;
        chunk.state = 0, chunk.direction = 1, chunk.size = 512, chunk.position = 100;
        chunk.taskFile[6] = 0xE0;
        EXPECT_TRUE(loadCart(port.cartridge, chunk.cartFile(16))) << port.cartridge.lastError();
    }
    void save(StateWriter& w) const { port.cartridge.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return port.cartridge.loadState(h, r); }
    void exercise() {
        for (int i = 0; i < 600; ++i) (void)port.memory.read(static_cast<uint16_t>(0xDE30 + (i & 1)));
        for (uint32_t a = 0xDE00; a < 0xE000; a += 0x11) {
            (void)port.memory.read(static_cast<uint16_t>(a));
            if (a != 0xDEFB) port.memory.write(static_cast<uint16_t>(a), static_cast<uint8_t>(a));
        }
        port.memory.write(0xDE27, 0x20);
        for (int i = 0; i < 600; ++i) port.memory.write(static_cast<uint16_t>(0xDE30 + (i & 1)), uint8_t(i));
        for (uint32_t a = 0x8000; a < 0xC000; a += 0x123) (void)port.memory.read(static_cast<uint16_t>(a));
    }
    CartridgePort port;
};

TEST(EarlyCartridgeLoading, DamagedIDE64ChunksAreRefusedWholeOrRun) {
    const chunkfuzz::Outcome outcome = chunkfuzz::fuzz<Ide64Rig>("CART", 40, 0x1D64);
    EXPECT_GT(outcome.refused, 0);
    EXPECT_GT(outcome.accepted, 0);
}

}  // namespace
