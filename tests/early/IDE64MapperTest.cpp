// The early IDE64: its ROM comes only from an "ID64" chunk; $DE32's data bits pick mode and bank.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "cartridge/IDE64BlockDevice.h"
#include "cartridge/IDE64Mapper.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/early/IDE64StateChunk.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Size of one ROM window. A 16 KB bank fills two of them, and the checks below look at the first 8
// KB of a window buffer.
constexpr size_t k8 = 8192;

// A cartridge port with the mapper already installed. The cartridge owns the mapper; `mapper` is a
// plain pointer for the tests and must not outlive the port.
struct Ide64Port : CartridgePort {
    IDE64Mapper* mapper = nullptr;
    Ide64Port() {
        auto fresh = std::make_unique<IDE64Mapper>();
        // The pointer has to be taken before the move, because `fresh` is null afterwards.
        mapper = fresh.get();
        cartridge.installMapper(std::move(fresh));
    }
    // Returns what the mapper's loadState says. The helper also fails the test when the reader
    // does not stop at the chunk's end, and that holds for refused chunks too.
    bool loadChunk(const IDE64StateChunk& chunk) {
        return loadFirstChunk(chunk.file(), [&](const ChunkHeader& h, StateReader& r) { return mapper->loadState(h, r); });
    }
    // A 64 KB ROM from a chunk, registers at their power-on values.
    void plugRom(size_t romSize = IDE64Mapper::kRomSize) {
        // The chunk keeps its default $DE32 of $13, whose bits 0 and 1 are set, so the ROM is
        // loaded but no window shows it until a test pokes $DE32.
        IDE64StateChunk chunk;
        chunk.rom = IDE64StateChunk::patternRom(romSize);
        ASSERT_TRUE(loadChunk(chunk));
    }
    // The result is an int so that -1, for an address the cartridge does not answer, stays
    // distinct from a register holding $FF.
    int io(uint16_t address) { return cartridge.readIO(address); }
    void poke(uint16_t address, uint8_t value) { cartridge.writeIO(address, value); }
    // The whole mapper state as file bytes. Comparing two of these shows a change in any saved
    // field at once.
    Bytes saved() const {
        StateWriter w;
        w.beginFile();
        mapper->saveState(w);
        return w.buffer();
    }
    // True when all three ROM windows read $FF: the low one, the high one and the high one at
    // $E000.
    bool allEmpty() const {
        const auto ff = [](const Bytes& b) { return std::all_of(b.begin(), b.begin() + k8, [](uint8_t v) { return v == 0xFF; }); };
        return ff(memory.cartLo) && ff(memory.cartHi) && ff(memory.cartHiE000);
    }
};

// ROM offset shown by each 8 KB byte of a buffer, or -1 for a buffer of $FF.
int shownOffset(const Bytes& buffer) {
    // The pattern's step of 5 repeats every 256 bytes, so half-banks differ only by 37 times their
    // number. Their first bytes are 1, 38, 75, 112, 149, 186, 223 and 4, all different, so one
    // buffer cannot match two offsets.
    for (size_t base = 0; base < IDE64Mapper::kRomSize; base += k8) {
        bool all = true;
        // Testing one byte in 97 is enough to recognise a half-bank; the last byte is checked on
        // its own because the stride does not land on it.
        for (size_t i = 0; i < k8 && all; i += 97) all = buffer[i] == IDE64StateChunk::romByte(base + i);
        if (all && buffer[k8 - 1] == IDE64StateChunk::romByte(base + k8 - 1)) return static_cast<int>(base);
    }
    // A buffer that is neither a full half-bank nor all $FF gives -2, which equals no expected
    // value and so fails the comparison.
    return std::all_of(buffer.begin(), buffer.begin() + k8, [](uint8_t v) { return v == 0xFF; }) ? -1 : -2;
}

TEST(EarlyIDE64, ControlWritePicksModeAndBank) {
    struct Case {
        uint8_t value;
        int roml, romh, ultimax;  // ROM offsets shown, -1 none
    };
    // Bits 2 and 3 give the bank, bit 0 moves the upper half and bit 1 hides both. For $0D, binary
    // 1101, the bank is 3, so ROML starts at 3 * $4000 = $C000; bit 0 then puts the half at $E000
    // in the $E000 window and leaves the normal high window empty.
    const Case cases[] = {
        {0x00, 0x0000, 0x2000, -1},  // bank 0 as 16 KB
        {0x04, 0x4000, 0x6000, -1},  // bank 1
        {0x08, 0x8000, 0xA000, -1},  // bank 2
        {0x0D, 0xC000, -1, 0xE000},  // bank 3, ROMH at $E000
        {0x01, 0x0000, -1, 0x2000},
        {0x02, -1, -1, -1},          // bit 1: nothing mapped
        {0x03, -1, -1, -1},
        {0x1E, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a new port, so a window left over from the case before cannot pass for a
        // result.
        Ide64Port port;
        port.plugRom();
        ASSERT_TRUE(port.allEmpty()) << "power-on values select no ROM";
        port.poke(0xDE32, c.value);
        SCOPED_TRACE(testing::Message() << "$DE32 = " << int(c.value));
        // The register reads back whole, including bits such as bit 4 of $1E that make no
        // difference to the mapping here.
        EXPECT_EQ(port.io(0xDE32), c.value);
        EXPECT_EQ(shownOffset(port.memory.cartLo), c.roml);
        EXPECT_EQ(shownOffset(port.memory.cartHi), c.romh);
        EXPECT_EQ(shownOffset(port.memory.cartHiE000), c.ultimax);
    }
}

TEST(EarlyIDE64, ShortRomLeavesTheMissingBytesFF) {
    Ide64Port port;
    // Bank 1 starts at 16384, so 20000 - 16384 = 3616 bytes of it exist. Index 3615 is ROM offset
    // 19999, the last one; the high half would start at 24576 and is missing entirely.
    port.plugRom(20000);  // bank 1 holds 3616 bytes
    port.poke(0xDE32, 0x04);
    EXPECT_EQ(port.memory.cartLo[3615], IDE64StateChunk::romByte(19999));
    EXPECT_EQ(port.memory.cartLo[3616], 0xFF);
    EXPECT_EQ(shownOffset(port.memory.cartHi), -1);
    // Bank 2 starts at 32768, past the end of this ROM, so selecting it shows $FF in each window.
    port.poke(0xDE32, 0x08);
    EXPECT_TRUE(port.allEmpty());
}

// $DEFB switches the ROM off whatever $DE32 says, until the Reset button powers the cartridge on;
// power-on itself maps nothing (mode bits 0 and 1).
TEST(EarlyIDE64, KilledUntilTheResetButton) {
    Ide64Port port;
    port.plugRom();
    port.poke(0xDE32, 0x00);
    ASSERT_FALSE(port.allEmpty());
    port.poke(0xDEFB, 0x00);
    EXPECT_TRUE(port.mapper->isKilled());
    EXPECT_TRUE(port.allEmpty());
    // The same write that mapped bank 0 before the kill must now have no effect on the windows.
    port.poke(0xDE32, 0x00);
    EXPECT_TRUE(port.allEmpty());
    EXPECT_TRUE(port.mapper->loadBank(0)) << "a killed cartridge places nothing, and that is no failure";

    ASSERT_EQ(port.mapper->buttonCount(), 1);
    EXPECT_EQ(port.mapper->buttonName(0), "Reset");
    EXPECT_EQ(port.mapper->buttonName(1), "");
    // Only button 0 exists. Pressing an index past the count must leave the cartridge killed.
    port.mapper->pressButton(1);
    EXPECT_TRUE(port.mapper->isKilled());
    port.mapper->pressButton(0);
    EXPECT_FALSE(port.mapper->isKilled());
    // The button restores $13, not the $00 written earlier, so the ROM stays hidden until software
    // selects a mode again.
    EXPECT_EQ(port.io(0xDE32), 0x13);
    EXPECT_TRUE(port.allEmpty());
    port.poke(0xDE32, 0x00);
    // The ROM bytes survive the kill and the reset: bank 0 comes back without loading another
    // chunk.
    EXPECT_EQ(shownOffset(port.memory.cartLo), 0);
}

TEST(EarlyIDE64, RegistersAndLatches) {
    Ide64Port port;
    EXPECT_EQ(port.io(0xDE32), 0x10) << "constructed value";
    port.plugRom();
    for (uint16_t address : {0xDE33, 0xDE34, 0xDE35, 0xDEFC, 0xDEFD, 0xDEFE, 0xDEFF}) {
        // The XOR gives each latch a value of its own, and the cast keeps the low byte: $DE33 ^
        // $5A = $DE69, so $69 is stored.
        port.poke(address, static_cast<uint8_t>(address ^ 0x5A));
        EXPECT_EQ(port.io(address), (address ^ 0x5A) & 0xFF) << std::hex << address;
    }
    EXPECT_TRUE(port.allEmpty()) << "the latches do not map ROM";
    // A write to an address without a register must not make it readable. The list below also
    // holds neighbours of the real registers, and $DEFB, which acts on writes but returns nothing
    // on reads.
    port.poke(0xDE5F, 0x12);
    for (uint16_t address : {0xDE5F, 0xDE00, 0xDE36, 0xDE60, 0xDEFA, 0xDEFB}) {
        EXPECT_EQ(port.io(address), -1) << std::hex << address;
    }
    EXPECT_TRUE(port.mapper->hasPersistentData());
    // Saving reports success without creating a file, so a caller must not take true as proof that
    // one exists.
    EXPECT_TRUE(port.mapper->savePersistentData(port.dir.file("never.cartpersist")));
    EXPECT_FALSE(std::filesystem::exists(port.dir.file("never.cartpersist")));
}

TEST(EarlyIDE64, EveryCommandAbortsWithoutADevice) {
    Ide64Port port;
    port.plugRom();
    // $DE27 and $DE2E both read the status, $40 when idle. Writing $DE27 starts a command instead.
    EXPECT_EQ(port.io(0xDE27), 0x40);
    EXPECT_EQ(port.io(0xDE2E), 0x40);
    for (uint8_t command : {0x20, 0x30, 0xEC, 0x91, 0x00}) {
        port.poke(0xDE27, command);
        // The abort is complete as soon as the command is written: bit 0 joins the idle status,
        // giving $41, and the error register reads $04.
        EXPECT_EQ(port.io(0xDE27), 0x41) << int(command);
        EXPECT_EQ(port.io(0xDE21), 0x04) << int(command);
        EXPECT_EQ(port.io(0xDE30), 0) << "no transfer: the latch";
    }
    // Task file registers still store and return values after an aborted command, while $DE28
    // takes no write.
    port.poke(0xDE23, 0x77);
    EXPECT_EQ(port.io(0xDE23), 0x77);
    port.poke(0xDE28, 0x77);
    EXPECT_EQ(port.io(0xDE28), 0) << "ignored";
    // With no transfer running, a write to the data port's high half lands in its latch and can be
    // read back.
    port.poke(0xDE31, 0x99);
    EXPECT_EQ(port.io(0xDE31), 0x99);
}

// ---- The chunk ----

TEST(EarlyIDE64, ChunkRefusalsChangeNothing) {
    struct Case {
        const char* name;
        // Spoils an otherwise loadable chunk, so the refusal can only come from the fault named in
        // the case. The lambdas capture nothing and therefore convert to a plain function pointer.
        void (*damage)(IDE64StateChunk&);
    };
    const Case cases[] = {
        {"buffer size 600", [](IDE64StateChunk& c) { c.size = 600; }},
        {"position past the size", [](IDE64StateChunk& c) { c.size = 8, c.position = 10; }},
        {"position 513 of 512", [](IDE64StateChunk& c) { c.size = 512, c.position = 513; }},
        {"state 4", [](IDE64StateChunk& c) { c.state = 4; }},
        {"direction 3", [](IDE64StateChunk& c) { c.direction = 3; }},
        {"version 2", [](IDE64StateChunk& c) { c.version = 2; }},
        {"ROM above 64 KB", [](IDE64StateChunk& c) { c.rom.resize(IDE64Mapper::kRomSize + 1); }},
        {"no ROM, not killed", [](IDE64StateChunk& c) { c.rom.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ide64Port port;
        port.plugRom();
        // Bank 1 and a marked latch differ from what the chunk holds, bank 0 and zero. A load that
        // stored some fields before refusing would show up in the saved bytes, the window or the
        // register.
        port.poke(0xDE32, 0x04);
        port.poke(0xDE34, 0x21);
        const Bytes before = port.saved();
        const Bytes roml = port.memory.cartLo;
        IDE64StateChunk chunk;
        chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
        chunk.de32 = 0x00;
        c.damage(chunk);
        EXPECT_FALSE(port.loadChunk(chunk));
        EXPECT_EQ(port.saved(), before);
        EXPECT_EQ(port.memory.cartLo, roml);
        EXPECT_EQ(port.io(0xDE32), 0x04);
    }
}

TEST(EarlyIDE64, ChunkCutShortIsRefused) {
    IDE64StateChunk chunk;
    chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
    const Bytes whole = chunk.file();
    // These are payload lengths. 4 ends right after the version, 40 falls inside the sector
    // buffer, which starts at byte 36, and the last two end within the ROM bytes.
    for (size_t cut : {size_t{4}, size_t{40}, size_t{600}, whole.size() - 60000}) {
        Ide64Port port;
        const Bytes before = port.saved();
        // Shorten the payload and its length field together.
        StateWriter w;
        w.beginFile();
        StateReader r;
        r.loadBuffer(whole);
        ChunkHeader h;
        ASSERT_TRUE(r.readHeader() && r.nextChunk(h));
        w.beginChunk("ID64");
        // The payload offset counts from the start of the file, so it indexes `whole` directly.
        // endChunk closes the chunk around the shorter payload, which makes the file well formed
        // and leaves the mapper to notice the missing fields.
        w.writeBytes(whole.data() + h.payloadOffset, cut);
        w.endChunk();
        EXPECT_FALSE(loadFirstChunk(w.buffer(), [&](const ChunkHeader& hh, StateReader& rr) {
            return port.mapper->loadState(hh, rr);
        })) << cut;
        EXPECT_EQ(port.saved(), before) << cut;
    }
}

TEST(EarlyIDE64, ChunkWithoutRomLoadsOnlyKilled) {
    Ide64Port port;
    IDE64StateChunk chunk;
    // The killed flag is what makes an empty ROM acceptable; the same chunk without it is refused
    // above.
    chunk.killed = true;
    EXPECT_TRUE(port.loadChunk(chunk));
    EXPECT_TRUE(port.mapper->isKilled());
    EXPECT_TRUE(port.allEmpty());
}

// A transfer in the chunk: with no device behind it the controller takes the abort values; an idle
// one keeps its buffer, which the data port hands out up to its last pair.
TEST(EarlyIDE64, TransferFieldsFromTheChunk) {
    {
        Ide64Port port;
        IDE64StateChunk chunk;
        chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
        // A running transfer cannot go on without a device, so the loaded status $48 and error 0
        // are replaced by $41 and $04. $DE30 then returns its latch, $66, rather than buffer byte
        // 4.
        chunk.state = 2, chunk.direction = 1, chunk.size = 512, chunk.position = 4, chunk.status = 0x48;
        chunk.latch30 = 0x66;
        ASSERT_TRUE(port.loadChunk(chunk));
        EXPECT_EQ(port.io(0xDE27), 0x41);
        EXPECT_EQ(port.io(0xDE21), 0x04);
        EXPECT_EQ(port.io(0xDE30), 0x66);
    }
    {
        Ide64Port port;
        IDE64StateChunk chunk;
        chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
        // State 0 is idle, so the buffer and position are kept. From 508 two pairs remain, 508/509
        // and 510/511; the first byte is 508 * 3 + 1 = 1525, which is $F5 in eight bits. After the
        // last pair $DE30 falls back to its latch, 0.
        chunk.state = 0, chunk.direction = 1, chunk.size = 512, chunk.position = 508, chunk.status = 0x48;
        ASSERT_TRUE(port.loadChunk(chunk));
        for (size_t at = 508; at < 512; at += 2) {
            EXPECT_EQ(port.io(0xDE30), chunk.buffer[at]) << at;
            EXPECT_EQ(port.io(0xDE31), chunk.buffer[at + 1]) << at;
        }
        EXPECT_EQ(port.io(0xDE27), 0x40) << "the buffer's end ends the transfer";
        EXPECT_EQ(port.io(0xDE30), 0);
    }
}

TEST(EarlyIDE64, StateRoundTrip) {
    Ide64Port port;
    IDE64StateChunk chunk;
    chunk.rom = IDE64StateChunk::patternRom(IDE64Mapper::kRomSize);
    // The values differ from one another, so fields swapped between reading and writing would
    // change the saved bytes.
    chunk.clockRegisters = {1, 2, 3, 4, 5, 6};
    chunk.clockWord = 0x1234;
    chunk.clockByte = 7;
    chunk.clockFlagA = true;
    chunk.de32 = 0x0D;
    chunk.de32Copy = 0x0D;
    chunk.latches = {1, 2, 3, 4, 5, 6, 7};
    chunk.taskFile[3] = 0x42;
    ASSERT_TRUE(port.loadChunk(chunk));
    EXPECT_EQ(shownOffset(port.memory.cartLo), 0xC000);
    EXPECT_EQ(port.io(0xDE23), 0x42);
    EXPECT_EQ(port.saved(), chunk.file()) << "the mapper writes the chunk it read";
    port.poke(0xDEFB, 0);
    // Only these fields may change. The clock registers, the clock word, $DE32 and the latches
    // must come through the kill as they were loaded.
    chunk.clockByte = 0, chunk.clockFlagA = false, chunk.killed = true;
    EXPECT_EQ(port.saved(), chunk.file()) << "$DEFB clears the clock port's byte and flags";
}

// ---- The controller with a device behind it (the mapper never attaches one) ----

struct MemoryDevice : IDE64BlockDevice {
    std::map<uint32_t, Bytes> sectors;
    uint32_t count = 8;
    bool readOnly = false;

    uint16_t sectorSize() override { return 512; }
    bool flush() override { return true; }
    bool isReadOnly() const override { return readOnly; }
    bool isValid() const override { return true; }
    uint32_t sectorCount() const override { return count; }
    uint16_t storedSectorSize() const override { return 512; }
    bool readSector(uint32_t lba, uint8_t* to, uint32_t length) override {
        if (lba >= count) return false;
        for (uint32_t i = 0; i < length; ++i) to[i] = static_cast<uint8_t>(lba * 11 + i);
        return true;
    }
    bool writeSector(uint32_t lba, const uint8_t* from, uint32_t length) override {
        if (lba >= count || readOnly) return false;
        sectors[lba].assign(from, from + length);
        return true;
    }
    IDE64DeviceInfo describe() const override {
        IDE64DeviceInfo info;
        info.valid = true;
        // Deliberately unlike the 8 of sectorCount(): it fills three bytes, so the identify block
        // shows where each one goes.
        info.sectorCount = 0x12345;
        info.cylinders = 3;
        info.heads = 4;
        info.sectorsPerTrack = 5;
        info.model = "EARLY DISK";
        return info;
    }
};

struct ControllerRig {
    IDE64ATAController ata;
    MemoryDevice device;
    ControllerRig() { ata.attachDevice(0, &device); }
    // Sets up the task file and then writes $DE27 last, because that write starts the command with
    // whatever the other registers hold. The sector number is split into 8, 8, 8 and 4 bits, the
    // last four sharing $DE26 with a fixed high nibble.
    void command(uint8_t value, uint32_t lba = 0, uint8_t count = 1) {
        ata.writeRegister(0xDE22, count);
        ata.writeRegister(0xDE23, static_cast<uint8_t>(lba));
        ata.writeRegister(0xDE24, static_cast<uint8_t>(lba >> 8));
        ata.writeRegister(0xDE25, static_cast<uint8_t>(lba >> 16));
        ata.writeRegister(0xDE26, static_cast<uint8_t>(0xE0 | ((lba >> 24) & 0x0F)));
        ata.writeRegister(0xDE27, value);
    }
    // Reads 256 words as 512 bytes. The low half at $DE30 must come before the high half at $DE31,
    // the order in which the controller hands out a pair.
    Bytes readBlock() {
        Bytes block;
        for (int word = 0; word < 256; ++word) {
            block.push_back(static_cast<uint8_t>(ata.readRegister(0xDE30)));
            block.push_back(static_cast<uint8_t>(ata.readRegister(0xDE31)));
        }
        return block;
    }
    // Byte i of the block is seed + i in eight bits, again low half first.
    void writeBlock(uint8_t seed) {
        for (int word = 0; word < 256; ++word) {
            ata.writeRegister(0xDE30, static_cast<uint8_t>(seed + word * 2));
            ata.writeRegister(0xDE31, static_cast<uint8_t>(seed + word * 2 + 1));
        }
    }
};

TEST(EarlyIDE64Controller, ReadsSectorsInTurn) {
    ControllerRig rig;
    rig.command(0x20, 5, 2);
    // $48 is the status while a block is waiting to be moved, for reads and writes alike.
    EXPECT_EQ(rig.ata.statusValue(), 0x48);
    for (uint32_t lba : {5u, 6u}) {
        const Bytes block = rig.readBlock();
        EXPECT_EQ(block[0], uint8_t(lba * 11)) << lba;
        // For sector 5 the last byte is 55 + 511 = 566, which is 54 in eight bits; sector 6 gives
        // 65.
        EXPECT_EQ(block[511], uint8_t(lba * 11 + 511)) << lba;
    }
    EXPECT_EQ(rig.ata.statusValue(), 0x40);
    rig.command(0x20, 6, 3);  // the third sector, 8, is past the device
    rig.readBlock();
    rig.readBlock();
    // Sectors 6 and 7 arrive in full. Finishing the second block makes the controller fetch sector
    // 8, so the error appears without another read.
    EXPECT_EQ(rig.ata.statusValue(), 0x41);
    EXPECT_EQ(rig.ata.errorValue(), 0x04);
}

TEST(EarlyIDE64Controller, WritesSectorsInTurn) {
    ControllerRig rig;
    rig.command(0x30, 2, 2);
    EXPECT_EQ(rig.ata.statusValue(), 0x48);
    rig.writeBlock(0x10);
    // One sector of two is still to come, so the controller keeps asking for data. The status
    // drops to $40 only after the second block.
    EXPECT_EQ(rig.ata.statusValue(), 0x48);
    rig.writeBlock(0x20);
    EXPECT_EQ(rig.ata.statusValue(), 0x40);
    ASSERT_EQ(rig.device.sectors.size(), 2u);
    EXPECT_EQ(rig.device.sectors[2][0], 0x10);
    EXPECT_EQ(rig.device.sectors[3][511], uint8_t(0x20 + 511));

    rig.device.readOnly = true;
    rig.command(0x30, 2, 1);
    // A write to a read-only device is refused at the command itself, before any data is sent.
    EXPECT_EQ(rig.ata.statusValue(), 0x41);
}

TEST(EarlyIDE64Controller, IdentifyBlock) {
    ControllerRig rig;
    rig.command(0xEC);
    EXPECT_EQ(rig.ata.statusValue(), 0x48);
    const Bytes block = rig.readBlock();
    // Words are stored low byte first, so word n sits at bytes 2n and 2n + 1: cylinders in word 1,
    // heads in word 3, sectors per track in word 6.
    EXPECT_EQ(block[0], 0x40);
    EXPECT_EQ(block[2], 3);
    EXPECT_EQ(block[6], 4);
    EXPECT_EQ(block[12], 5);
    EXPECT_EQ(block[54], 'A');  // "EA" byte-swapped into word 27
    EXPECT_EQ(block[55], 'E');
    // Words 60 and 61 hold the sector count, low word first. $12345 puts $45 at byte 120 and $01
    // at byte 122.
    EXPECT_EQ(block[120], 0x45);
    EXPECT_EQ(block[122], 0x01);
    EXPECT_EQ(rig.ata.statusValue(), 0x40);
}

}  // namespace
