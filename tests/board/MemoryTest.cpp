/*
 * Checks how Memory decodes addresses for the processor, the VIC and DMA, and how it loads ROMs
 * and restores its state. Many cases start from a Board, which ties a Memory to a PLA and sets the
 * processor port, then attach by pointer just the collaborators they need. They poke the public
 * buffers directly, make an access, and compare the result with its side effects: the last bus
 * value, the mapper's recorded accesses, monitor messages or trace lines. The PLA pointer must be
 * set before the first processor access outside a port read, since Memory throws without it. The
 * save-state cases build chunks with StateWriter and feed them back through StateReader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "monitor/MLMonitor.h"
#include "video/Vic.h"
#include "tests/support/TestData.h"

namespace {

// Ends in a slash because callers append the bare file name.
std::string romDir() { return TestData::path("roms-free/"); }

// A mapper that records what reaches it and answers with a fixed byte.
class RecordingMapper : public CartridgeMapper {
public:
    // romReadPages holds one bit per 4 KB page, bit 9 ($0200) standing for $9000-$9FFF. With $FFFF
    // no page is held back, and handlesRomRead alone decides.
    RecordingMapper() {
        claimsAddresses = true;
        romReadPages = 0xFFFF;
    }
    // The result is an int so that -1 can stand for a bus nobody drives, which Memory turns into
    // $FF.
    int readIO(uint16_t address) override {
        reads.push_back(address);
        return answer;
    }
    void writeIO(uint16_t address, uint8_t value) override { writes.emplace_back(address, value); }
    // The set starts empty, so the mapper claims no address until a test fills it. I/O accesses
    // reach it without a claim.
    bool handlesAddress(uint16_t address) override { return claimed.count(address) != 0; }
    bool handlesRomRead(uint16_t) override { return romReads; }
    bool handlesRomWrite(uint16_t) override { return romWrites; }

    int answer = 0x5A;
    std::set<uint16_t> claimed;
    bool romReads = false;
    bool romWrites = false;
    std::vector<uint16_t> reads;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

// Memory with its PLA, as the machine wires it; the other collaborators are added per test.
struct Board {
    // The port as the KERNAL leaves it ($2F/$37); the chip powers up with both registers clear.
    Board() {
        // Must come before the port writes: without a PLA even a write to $0000 throws. Because
        // this points at a member, a copied Board would still use the PLA of the one it was copied
        // from.
        memory.pla = &pla;
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x37);
    }

    // The arguments are line levels, with true meaning high (inactive): false/true gives 8K,
    // false/false 16K, true/false Ultimax, and true/true maps no cartridge ROM. Memory and the PLA
    // each have their own pointer and attached flag, so both are set. The returned reference stays
    // valid as long as the cartridge keeps this mapper.
    RecordingMapper& plugCartridge(bool exrom, bool game) {
        auto owned = std::make_unique<RecordingMapper>();
        RecordingMapper& mapper = *owned;
        cartridge.mapper = std::move(owned);
        cartridge.exromLine = exrom;
        cartridge.gameLine = game;
        memory.cartridge = &cartridge;
        pla.cartridge = &cartridge;
        memory.cartridgeAttached = true;
        pla.cartridgeAttached = true;
        return mapper;
    }

    PLA pla;
    Memory memory;
    Cartridge cartridge;
};

// Must be called from inside a running test, since current_test_info() is null elsewhere. The
// test's name in the path keeps differently named tests apart. The caller removes the directory
// when it is done.
std::filesystem::path scratchDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("brinvale_memory_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

std::string writeFile(const std::filesystem::path& path, size_t size, uint8_t fill) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> bytes(size, static_cast<char>(fill));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Binary mode keeps line ends as they were written, so searches that include "\n" match. A file
// that cannot be opened gives an empty string, and the searches for expected text then fail.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- ROM loading --------------------------------------------------------------------------------

TEST(MemoryRoms, FreeRomsLoadAndTheResetVectorReadsThroughThePla) {
    Board b;
    ASSERT_TRUE(b.memory.loadRoms(romDir() + "basic_generic.rom", romDir() + "kernal_generic.rom",
                                  romDir() + "chargen_openroms.rom"));
    EXPECT_EQ(b.memory.read(0xFFFC), 0xE2);
    EXPECT_EQ(b.memory.read(0xFFFD), 0xFC);
    // The vector is stored low byte first: $E2 at $FFFC and $FC at $FFFD make $FCE2.
    EXPECT_EQ(b.memory.read16(0xFFFC), 0xFCE2);
    EXPECT_EQ(b.memory.read(0xA000), 0x94);  // BASIC's first byte
    EXPECT_EQ(b.memory.charRom[0], 0x3C);

    // Power-on RAM pattern: $00 $00 $FF $FF $FF $FF $00 $00, repeated, inverted in $4000-$7FFF and
    // $C000-$FFFF.
    struct Cell {
        uint16_t address;
        uint8_t value;
    };
    // The array is read directly because the processor would see the port, ROM or I/O at several
    // of these addresses. Traced: $000A is offset 2 of its group of eight, so $FF; $4002 is also
    // offset 2 but lies in an inverted block, so $00; $D011 is offset 1, $00 inverted to $FF. The
    // pattern comes with loadRoms: tests that skip it find $00 at $0002 and $4000.
    const Cell cells[] = {
        {0x0000, 0x00}, {0x0002, 0xFF}, {0x0005, 0xFF}, {0x0006, 0x00}, {0x0009, 0x00}, {0x000A, 0xFF},
        {0x3FFF, 0x00}, {0x4000, 0xFF}, {0x4002, 0x00}, {0x7FFF, 0xFF}, {0x8000, 0x00}, {0x8002, 0xFF},
        {0xC000, 0xFF}, {0xC002, 0x00}, {0xFFFD, 0x00}, {0xFFFF, 0xFF},
        // Under the VIC's raster registers: the Lorenz trap tests wait there with the I/O switched
        // out until $D011 bit 7 is set or $D012 is below $1E.
        {0xD011, 0xFF}, {0xD012, 0x00},
    };
    for (const Cell& cell : cells) EXPECT_EQ(b.memory.ram[cell.address], cell.value) << std::hex << cell.address;
}

TEST(MemoryRoms, ProcessorResetEntersTheKernalThroughMemory) {
    Board b;
    ASSERT_TRUE(b.memory.loadRoms(romDir() + "basic_generic.rom", romDir() + "kernal_generic.rom",
                                  romDir() + "chargen_openroms.rom"));
    CPU cpu;
    // Memory is the processor's bus, so it must be connected before reset, which fetches the start
    // address from $FFFC/$FFFD.
    cpu.bus = &b.memory;
    b.memory.cpu = &cpu;
    cpu.reset();
    EXPECT_EQ(cpu.pc, 0xFCE2);
}

TEST(MemoryRoms, OversizedKernalIsRefusedWithTheSizeMessageInTheLog) {
    const auto dir = scratchDir();
    const std::string kernal = writeFile(dir / "kernal8193.rom", 8193, 0xEE);
    const auto logPath = dir / "debug.txt";
    // An interrupted earlier run may have left its log here, and old lines must not satisfy the
    // search below.
    std::filesystem::remove(logPath);
    {
        // The inner block ends the logger's life before the file is read back. The Board is
        // declared after it and so is destroyed first, which means it does not outlive the logger
        // it points to.
        Logger logger(logPath.string(), 65536, 4096);
        Board b;
        b.memory.logger = &logger;
        b.memory.logEnabled = true;
        EXPECT_FALSE(b.memory.loadRoms(romDir() + "basic_generic.rom", kernal, romDir() + "chargen_openroms.rom"));
        EXPECT_EQ(b.memory.basicRom[0], 0x94);  // BASIC stays loaded
        // The refused file is filled with $EE, so $00 shows that not even its first byte was
        // copied.
        EXPECT_EQ(b.memory.kernalRom[0], 0x00);  // the refused image is not taken
        EXPECT_EQ(b.memory.charRom[0], 0x00);    // CHAR is not attempted
        logger.flush();
    }
    const std::string log = readText(logPath);
    EXPECT_NE(log.find("[INFO] Error: Kernal ROM file is not correct size! Expected 8192 bytes, got 8193 bytes.\n"),
              std::string::npos)
        << log;
    std::filesystem::remove_all(dir);
}

TEST(MemoryRoms, FailuresLogOnlyWhileMemoryLoggingIsOnAndKeepEarlierImages) {
    const auto dir = scratchDir();
    const auto logPath = dir / "debug.txt";
    std::filesystem::remove(logPath);
    const std::string missing = (dir / "missing.rom").string();
    const std::string shortBasic = writeFile(dir / "short.rom", 100, 0x11);
    {
        Logger logger(logPath.string(), 65536, 4096);
        Board b;
        b.memory.logger = &logger;
        ASSERT_TRUE(b.memory.loadRoms(romDir() + "basic_generic.rom", romDir() + "kernal_generic.rom",
                                      romDir() + "chargen_openroms.rom"));
        // This refusal happens while logging is still off, so its "got 100 bytes" must not turn up
        // in the log. The two refusals after it are logged.
        EXPECT_FALSE(b.memory.loadRoms(shortBasic, romDir() + "kernal_generic.rom", romDir() + "chargen_openroms.rom"));
        b.memory.logEnabled = true;
        EXPECT_FALSE(b.memory.loadRoms(missing, romDir() + "kernal_generic.rom", romDir() + "chargen_openroms.rom"));
        EXPECT_FALSE(b.memory.loadRoms(romDir() + "basic_generic.rom", romDir() + "kernal_generic.rom",
                                       dir.string()));  // a directory is no ROM image
        // These bytes come from the first, successful load. Offset $1FFC in the KERNAL image is
        // address $FFFC.
        EXPECT_EQ(b.memory.basicRom[0], 0x94);
        EXPECT_EQ(b.memory.kernalRom[0x1FFC], 0xE2);
        EXPECT_EQ(b.memory.charRom[0], 0x3C);
        logger.flush();
    }
    const std::string log = readText(logPath);
    EXPECT_EQ(log.find("got 100 bytes"), std::string::npos) << "logged while logging was off";
    EXPECT_NE(log.find("[INFO] Unable to open BASIC ROM file: " + missing + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CHAR ROM file"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// ---- address map --------------------------------------------------------------------------------

TEST(MemoryMap, WritesUnderRomLandInRamAndReadBackOnceBankedOut) {
    Board b;
    // The ROM buffers are poked directly, so the test depends on no ROM files and knows what each
    // window should show.
    b.memory.basicRom[0] = 0x94;
    b.memory.kernalRom[0] = 0x85;
    b.memory.charRom[0] = 0x3C;
    b.memory.write(0xA000, 0x11);
    b.memory.write(0xE000, 0x22);
    EXPECT_EQ(b.memory.read(0xA000), 0x94);
    EXPECT_EQ(b.memory.read(0xE000), 0x85);
    EXPECT_EQ(b.memory.ram[0xA000], 0x11);
    EXPECT_EQ(b.memory.basicRom[0], 0x94);

    b.memory.write(0x0001, 0x33);  // CHAREN 0: character ROM in; writes still reach RAM
    EXPECT_EQ(b.memory.read(0xD000), 0x3C);
    b.memory.write(0xD000, 0x44);
    EXPECT_EQ(b.memory.ram[0xD000], 0x44);

    // CHAREN is still set in $34, but with LORAM and HIRAM both low neither I/O nor character ROM
    // is mapped, so $D000 shows RAM as well.
    b.memory.write(0x0001, 0x34);  // all RAM
    EXPECT_EQ(b.memory.read(0xA000), 0x11);
    EXPECT_EQ(b.memory.read(0xD000), 0x44);
    EXPECT_EQ(b.memory.read(0xE000), 0x22);

    b.memory.write(0x0001, 0x37);  // I/O in: the RAM under it is not written
    // Here the byte goes to the I/O area, so the RAM cell must still hold the $44 stored while the
    // character ROM was in.
    b.memory.write(0xD000, 0x55);
    EXPECT_EQ(b.memory.ram[0xD000], 0x44);
}

TEST(MemoryMap, ColourRamKeepsNibblesAndOnlyReadsReachTheWatch) {
    Board b;
    MLMonitor monitor;
    b.memory.monitor = &monitor;
    monitor.addReadWatch(0xD800);
    // The second argument is the value the watch compares with. $AB differs from $00, so the watch
    // would fire if colour RAM writes were offered to it.
    monitor.setWriteWatch(0xD800, 0x00);

    b.memory.write(0xD800, 0xAB);
    EXPECT_EQ(b.memory.colorRam[0], 0x0B);
    EXPECT_FALSE(monitor.breakRequested);
    EXPECT_TRUE(monitor.takeMessages().empty());

    // The chip stores four bits. The processor sees the upper four as ones, giving $FB, and not
    // the $A that was written there.
    EXPECT_EQ(b.memory.read(0xD800), 0xFB);
    EXPECT_TRUE(monitor.breakRequested);
    const auto messages = monitor.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], ">>> Read watchpoint hit at $d800 (value=$fb)");

    // This path returns the bare nibble. Addresses just outside $D800-$DBFF, on either side, give
    // $0F instead of indexing past the array.
    EXPECT_EQ(b.memory.readColorRam(0xD800), 0x0B);
    EXPECT_EQ(b.memory.readColorRam(0xD7FF), 0x0F);
    EXPECT_EQ(b.memory.readColorRam(0xDC00), 0x0F);
}

TEST(MemoryMap, WriteWatchFiresOnChangedValuesOnly) {
    Board b;
    MLMonitor monitor;
    b.memory.monitor = &monitor;
    // The watch starts out believing that $1000 holds $07, so writing $07 is no change, and the
    // $08 after it is reported with $07 as the old value.
    monitor.setWriteWatch(0x1000, 0x07);
    b.memory.write(0x1000, 0x07);
    EXPECT_FALSE(monitor.breakRequested);
    b.memory.write(0x1000, 0x08);
    EXPECT_TRUE(monitor.breakRequested);
    const auto messages = monitor.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], ">>> Watchpoint hit at $1000: old=$07 new=$08");

    // Cleared by hand, or the break from $1000 would hide what the port write does. The new watch
    // expects $00, so $37 would count as a change if it were offered.
    monitor.breakRequested = false;
    monitor.setWriteWatch(0x0001, 0x00);
    b.memory.write(0x0001, 0x37);  // port writes are not offered to the watch
    EXPECT_FALSE(monitor.breakRequested);
}

TEST(MemoryMap, UltimaxOpenAreasFloatAndDropWrites) {
    Board b;
    b.plugCartridge(true, false);
    // This byte must stay hidden: in Ultimax $4000 is open, so a read has to give the $99 left on
    // the bus and not the $12 in RAM.
    b.memory.ram[0x4000] = 0x12;
    b.memory.write(0x0002, 0x99);  // last bus value $99
    EXPECT_EQ(b.memory.read(0x4000), 0x99);
    EXPECT_EQ(b.memory.lastBusValue, 0x99);
    b.memory.write(0x4000, 0x77);
    EXPECT_EQ(b.memory.ram[0x4000], 0x12);
    EXPECT_EQ(b.memory.lastBusValue, 0x77);

    // The buffers are indexed from the start of their window: $8010 is offset $0010 of cartLo, and
    // $FFFC is offset $1FFC of cartHiE000. In Ultimax the reset vector therefore comes from the
    // cartridge and not from the KERNAL.
    b.memory.cartLo[0x0010] = 0xC1;
    b.memory.cartHiE000[0x1FFC] = 0xC2;
    EXPECT_EQ(b.memory.read(0x8010), 0xC1);
    EXPECT_EQ(b.memory.read(0xFFFC), 0xC2);
}

TEST(MemoryMap, ClaimingMapperSeesEveryAccessAboveThePort) {
    Board b;
    RecordingMapper& mapper = b.plugCartridge(true, true);
    // $0000 and $0001 are claimed on purpose: the port must answer for them all the same, so
    // neither may appear in the mapper's records.
    mapper.claimed = {0x0000, 0x0001, 0x0002, 0xA000};
    b.memory.basicRom[0] = 0x94;

    EXPECT_EQ(b.memory.read(0x0002), 0x5A);
    EXPECT_EQ(b.memory.read(0xA000), 0x5A);
    b.memory.write(0x0002, 0x01);
    EXPECT_EQ(b.memory.read(0x0000), 0x2F);
    b.memory.write(0x0001, 0x37);
    EXPECT_EQ(mapper.reads, (std::vector<uint16_t>{0x0002, 0xA000}));
    ASSERT_EQ(mapper.writes.size(), 1u);
    EXPECT_EQ(mapper.writes[0], std::make_pair(uint16_t{0x0002}, uint8_t{0x01}));
    // A write the mapper claims is not stored in the RAM below as well.
    EXPECT_EQ(b.memory.ram[0x0002], 0x00);

    mapper.answer = -1;  // an undriven bus reads $FF
    EXPECT_EQ(b.memory.read(0x0002), 0xFF);
    EXPECT_EQ(b.memory.lastBusValue, 0xFF);

    b.memory.cartridgeAttached = false;  // a cartridge that is not attached is never asked
    EXPECT_EQ(b.memory.read(0xA000), 0x94);
}

TEST(MemoryMap, RomlWindowPrefersCartridgeRamThenTheMapperThenTheBuffer) {
    Board b;
    RecordingMapper& mapper = b.plugCartridge(false, true);  // 8K
    // Offset $0123 is address $8123, the window starting at $8000. The three sources hold
    // different bytes ($B1 in the buffer, $5A from the mapper, $D7 in cartridge RAM), so the value
    // read tells which one answered.
    b.memory.cartLo[0x0123] = 0xB1;
    b.memory.cartRamAtRoml = true;  // but the cartridge has no RAM
    EXPECT_EQ(b.memory.read(0x8123), 0xB1);

    mapper.romReads = true;
    EXPECT_EQ(b.memory.read(0x8123), 0x5A);
    mapper.romReadPages = 0x0200;  // only $9000-$9FFF offered: $8xxx reads the buffer unasked
    EXPECT_EQ(b.memory.read(0x8123), 0xB1);
    EXPECT_EQ(b.memory.read(0x9123), 0x5A);
    mapper.romReadPages = 0xFFFF;

    // The mapper still offers the address here, so reading $D7 shows that cartridge RAM goes
    // first. It needs both hasRam and the cartRamAtRoml flag set earlier.
    b.cartridge.hasRam = true;
    b.cartridge.cartRam.assign(8192, 0);
    b.cartridge.cartRam[0x0123] = 0xD7;
    EXPECT_EQ(b.memory.read(0x8123), 0xD7);

    // A write lands in the RAM underneath. In 8K the PLA selects no ROML for it: the mapper is not
    // asked, and the cartridge RAM takes it only from a cartridge that decodes the address itself.
    mapper.romWrites = true;
    b.memory.write(0x8124, 0x42);
    EXPECT_EQ(b.memory.ram[0x8124], 0x42);
    EXPECT_EQ(b.cartridge.cartRam[0x0124], 0x00);
    mapper.decodesRamWrites = true;
    // Uses the next address, so that the $43 cannot be confused with the cell just checked to be
    // untouched.
    b.memory.write(0x8125, 0x43);
    EXPECT_EQ(b.cartridge.cartRam[0x0125], 0x43);
    EXPECT_TRUE(mapper.writes.empty());
}

// The PLA selects ROML and ROMH for a write only in Ultimax, at $8000 and at $E000; there the
// cartridge takes the write and the RAM below does not. In 8K and 16K every write goes to the RAM.
TEST(MemoryMap, CartridgeRomWritesReachTheCartridgeOnlyInUltimax) {
    struct Case {
        const char* name;
        bool exrom, game;
        uint16_t address;
        bool reachesCartridge;
    };
    const Case cases[] = {
        {"Ultimax ROML", true, false, 0x8010, true},
        {"Ultimax ROMH at $E000", true, false, 0xE010, true},
        {"Ultimax ROMH at $FFFF", true, false, 0xFFFF, true},
        {"8K ROML", false, true, 0x8010, false},
        {"16K ROML", false, false, 0x9FFF, false},
        {"16K ROMH at $A000", false, false, 0xA010, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        RecordingMapper& mapper = b.plugCartridge(c.exrom, c.game);
        // The mapper accepts ROM writes and cartridge RAM is enabled in both windows, so the
        // banking is the one thing left that can keep a write away from the cartridge.
        mapper.romWrites = true;
        b.cartridge.hasRam = true;
        b.cartridge.cartRam.assign(8192, 0);
        b.memory.cartRamAtRoml = true;
        b.memory.cartRamAtRomh = true;
        b.memory.ram[c.address] = 0x11;
        b.memory.write(c.address, 0x66);
        // The mask folds either window onto the 8 KB cartridge RAM: $8010 and $E010 both give
        // $0010, while $9FFF and $FFFF give $1FFF.
        const uint8_t cartRamByte = b.cartridge.cartRam[c.address & 0x1FFF];
        if (c.reachesCartridge) {
            ASSERT_EQ(mapper.writes.size(), 1u);
            EXPECT_EQ(mapper.writes[0], std::make_pair(c.address, uint8_t{0x66}));
            // In Ultimax the mapper and the cartridge RAM both receive the byte.
            EXPECT_EQ(cartRamByte, 0x66);
            EXPECT_EQ(b.memory.ram[c.address], 0x11);
        } else {
            EXPECT_TRUE(mapper.writes.empty());
            EXPECT_EQ(cartRamByte, 0x00);
            EXPECT_EQ(b.memory.ram[c.address], 0x66);
        }
    }
}

TEST(MemoryMap, ProcessorAccessesNeedAPla) {
    Memory memory;
    EXPECT_EQ(memory.read(0x0000), 0x00) << "the port direction powers up clear";
    // With direction and latch clear, (~$00 | $00) & $37 gives $37. Bit 5 reads low while it is an
    // input, which leaves $17.
    EXPECT_EQ(memory.read(0x0001), 0x17);
    EXPECT_THROW(memory.read(0x0002), std::runtime_error);
    // Writing the port needs the PLA because the new value drives the banking lines. Reading it,
    // as above, does not.
    EXPECT_THROW(memory.write(0x0000, 0x2F), std::runtime_error);
    // The $17 is what the port read above left on the bus; the accesses that threw did not replace
    // it.
    EXPECT_EQ(memory.dmaRead(0x1234), 0x17);  // the DMA path floats instead: the last bus value
    memory.dmaWrite(0x1234, 0x10);
    EXPECT_EQ(memory.ram[0x1234], 0x00);
    try {
        memory.write(0x1000, 1);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: Missing PLA object!");
    }
}

TEST(MemoryMap, CartridgeWindowsAreBoundsChecked) {
    Memory memory;
    memory.writeCartridgeRom(0x1FFF, 0xAA, 1);
    EXPECT_EQ(memory.readCartridgeRom(0x1FFF, 1), 0xAA);
    EXPECT_EQ(memory.cartHi[0x1FFF], 0xAA);
    // An unknown window number reads $FF and drops writes, while an offset past a known window
    // throws. The last valid offset is $1FFF.
    EXPECT_EQ(memory.readCartridgeRom(0, 3), 0xFF);
    memory.writeCartridgeRom(0, 0xAA, -1);  // unknown window: nothing stored
    EXPECT_THROW(memory.readCartridgeRom(0x2000, 0), std::runtime_error);
    EXPECT_THROW(memory.writeCartridgeRom(0x2000, 1, 2), std::runtime_error);
}

TEST(MemoryMap, VicSeesCharacterRomInBankZeroWithoutAVic) {
    Memory memory;
    memory.charRom[0x0000] = 0x3C;
    memory.charRom[0x0800] = 0x18;
    memory.ram[0x0800] = 0x01;
    memory.ram[0x3000] = 0x02;
    EXPECT_EQ(memory.vicRead(0x1000, 0), 0x3C);
    // $5800 & $3FFF is $1800, which lies in the character ROM's $1000-$1FFF at offset $0800, hence
    // $18. RAM at $0800 holds $01, so mixing up the two would show.
    EXPECT_EQ(memory.vicRead(0x5800, 9999), 0x18);  // 14 bits used; any line is bank 0 here
    EXPECT_EQ(memory.vicRead(0x0800, 0), 0x01);
    EXPECT_EQ(memory.vicRead(0x3000, 0), 0x02);
}

// pokeRam ignores the ROM banking but still follows the map at $D800, where the colour RAM takes
// the nibble and the RAM below stays $00. It also moves the bus value and reports to the write
// watch, as a processor write does.
TEST(MemoryMap, PokeRamStoresEverywhereWhateverTheBanking) {
    Board b;
    MLMonitor monitor;
    b.memory.monitor = &monitor;
    monitor.setWriteWatch(0xA000, 0);
    b.memory.pokeRam(0xA000, 0x12);  // under BASIC
    b.memory.pokeRam(0xD800, 0xF5);  // colour RAM keeps the nibble
    b.memory.pokeRam(0xDBFF, 0x0C);
    EXPECT_EQ(b.memory.ram[0xA000], 0x12);
    EXPECT_EQ(b.memory.colorRam[0], 0x05);
    EXPECT_EQ(b.memory.colorRam[0x3FF], 0x0C);
    EXPECT_EQ(b.memory.ram[0xD800], 0x00);
    EXPECT_EQ(b.memory.lastBusValue, 0x0C);
    EXPECT_TRUE(monitor.breakRequested);
}

TEST(MemoryMap, UndrivenIoReadsTheLastBusValue) {
    Board b;
    // A plain RAM write puts $6B on the bus. Each read below returns that byte and leaves it
    // there, so the checks can follow one another.
    b.memory.write(0x0400, 0x6B);
    EXPECT_EQ(b.memory.read(0xDE00), 0x6B);
    EXPECT_EQ(b.memory.read(0xDF05), 0x6B);
    EXPECT_EQ(b.memory.read(0xD020), 0x6B);  // no VIC attached
    EXPECT_EQ(b.memory.lastBusValue, 0x6B);
}

// With no cartridge the I/O 1 and I/O 2 areas have no driver in phi2: a read takes the byte the VIC
// fetched in phi1 (a game's cartridge check reads them across frames and expects them to change), not
// the processor's last bus byte. Which byte each cycle's fetch gives is the video chip's own test.
TEST(MemoryMap, OpenIoAreasReadTheVideoChipsPhi1Byte) {
    for (const uint16_t address : {0xDE00, 0xDE7F, 0xDF05, 0xDFFF}) {
        SCOPED_TRACE(address);
        Board b;
        Vic vic;
        b.memory.vic = &vic;
        vic.memory = &b.memory.vicView;
        b.memory.write(0x0400, 0x6B);
        // If the chip's byte happened to equal the last bus value, the check below could not tell
        // the two sources apart, so the test stops here in that case.
        ASSERT_NE(vic.phi1Data(), 0x6B);
        EXPECT_EQ(b.memory.read(address), vic.phi1Data());
    }
}

// ---- processor port -----------------------------------------------------------------------------

TEST(MemoryPort, ReadsAfterTheKernalSetupWithPlayDownAndWithAllInputs) {
    Board b;
    EXPECT_EQ(b.memory.read(0x0000), 0x2F);
    EXPECT_EQ(b.memory.read(0x0001), 0x37) << "bits 6 and 7 were never driven: low";
    b.memory.port.cassetteSense = true;  // PLAY held
    EXPECT_EQ(b.memory.read(0x0001), 0x27);
    EXPECT_EQ(b.memory.lastBusValue, 0x27);

    // Starting from $37, bit 5 reads low as an input and bit 4 is held low by PLAY, which leaves
    // $07. Releasing PLAY brings bit 4 back and gives $17. The PLA sees 7 because its three lines
    // are pulled up when they are not driven.
    b.memory.write(0x0000, 0x00);  // every bit an input: bit 5 low, bit 3 keeps its driven 0
    EXPECT_EQ(b.memory.read(0x0001), 0x07);
    b.memory.port.cassetteSense = false;
    EXPECT_EQ(b.memory.read(0x0001), 0x17);
    EXPECT_EQ(b.pla.latch, 0x07);

    // Bit 4 as an output reads its latch, whatever the sense switch does.
    b.memory.write(0x0000, 0x3F);
    b.memory.write(0x0001, 0x27);
    EXPECT_EQ(b.memory.read(0x0001) & 0x10, 0x00);
    b.memory.write(0x0001, 0x37);
    b.memory.port.cassetteSense = true;
    EXPECT_EQ(b.memory.read(0x0001) & 0x10, 0x10);
}

// The measured rule over every sequence of four writes of $00 or $FF to $00 or $01 from power-up:
// ((~DDR | latch) & $37) with bit 5 low while an input, plus the levels bits 3, 6 and 7 last drove.
TEST(MemoryPort, ReadBackOfAllFourWriteSequences) {
    for (int sequence = 0; sequence < 256; ++sequence) {
        Memory memory;
        PLA pla;
        memory.pla = &pla;
        uint8_t direction = 0, latch = 0, remembered = 0;
        for (int step = 0; step < 4; ++step) {
            // Two bits of the sequence number describe one write: bit 0 picks the address, bit 1
            // the value. Sequence 14 (%00001110) writes $FF to $00, $FF to $01, then $00 to $00
            // twice. Direction ends at $00 and the latch at $FF, so the rule gives $17, and the
            // remembered bits $C8 raise it to $DF.
            const int code = (sequence >> (step * 2)) & 3;
            const uint16_t address = static_cast<uint16_t>(code & 1);
            const uint8_t value = (code & 2) ? 0xFF : 0x00;
            memory.write(address, value);
            (address == 0 ? direction : latch) = value;
            // Output bits take the latch level, and inputs keep the level they last drove. This
            // has to run after every write, because a later direction change releases whatever was
            // driven up to then.
            remembered = static_cast<uint8_t>((remembered & ~direction) | (latch & direction));
        }
        uint8_t expected = static_cast<uint8_t>((~direction | latch) & 0x37);
        if (!(direction & 0x20)) expected = static_cast<uint8_t>(expected & ~0x20);
        // $C8 selects bits 3, 6 and 7. For those that are outputs now, the remembered level equals
        // the latch, so the same line covers both directions.
        expected = static_cast<uint8_t>(expected | (remembered & 0xC8));
        EXPECT_EQ(memory.read(0x0001), expected) << "sequence " << sequence;
        EXPECT_EQ(memory.read(0x0000), direction);
    }
}

TEST(MemoryPort, ReleasedBitsFadeAfterTheirChargeTime) {
    Board b;
    CPU cpu;
    b.memory.cpu = &cpu;
    b.memory.write(0x0000, 0xFF);
    b.memory.write(0x0001, 0xFF);
    b.memory.write(0x0000, 0x00);  // released high at cycle 0
    cpu.totalCycles = 1300;
    EXPECT_EQ(b.memory.read(0x0001), 0xDF) << "1,300 cycles later the levels are still there";
    // The pair of reads pins the limit: one cycle before fadeCycles the charge is still there, and
    // at exactly fadeCycles it is gone, turning $DF into $17.
    cpu.totalCycles = ProcessorPort::fadeCycles - 1;
    EXPECT_EQ(b.memory.read(0x0001) & 0xC8, 0xC8);
    cpu.totalCycles = ProcessorPort::fadeCycles;
    EXPECT_EQ(b.memory.read(0x0001), 0x17);
    b.memory.write(0x0000, 0x40);  // bit 6 an output again: it reads its latch and charges anew
    // The latch still holds $FF, so bit 6 reads high and adds $40 to $17. Bits 3 and 7 remain
    // inputs and stay faded.
    EXPECT_EQ(b.memory.read(0x0001), 0x57);
}


TEST(MemoryPort, EffectiveValueDrivesMotorAndPlaLines) {
    Board b;
    Cassette cassette;
    b.memory.cassette = &cassette;
    b.memory.write(0x0000, 0x2F);
    // The motor line is active low: bit 5 is clear in $17 and set in $37. The PLA receives the low
    // three bits, 7 in both cases.
    b.memory.write(0x0001, 0x17);
    EXPECT_TRUE(cassette.motorRunning);
    EXPECT_EQ(b.pla.latch, 0x07);
    b.memory.write(0x0001, 0x37);
    EXPECT_FALSE(cassette.motorRunning);

    b.memory.write(0x0001, 0x30);  // LORAM, HIRAM, CHAREN low
    EXPECT_EQ(b.pla.latch, 0x00);
    b.memory.write(0x0000, 0x28);  // bits 0-2 inputs: pulled up
    EXPECT_EQ(b.pla.latch, 0x07);

    b.memory.write(0x0001, 0x37);
    // Had $10 reached the port latch, bit 5 would have gone low and started the motor, so the
    // motor check below also guards against that.
    b.memory.dmaWrite(0x0001, 0x10);  // the port is inside the processor: DMA reaches the RAM cell
    EXPECT_EQ(b.memory.port.latch, 0x37);
    EXPECT_EQ(b.memory.ram[1], 0x10);
    EXPECT_FALSE(cassette.motorRunning);
    // The driven bits are $37 & $2F = $27. The undriven ones count as high, ~$2F = $D0, and
    // together they make $F7.
    EXPECT_EQ(ProcessorPort::effectiveValue(0x37, 0x2F), 0xF7);
}

// A processor write to $0000/$0001 strobes the RAM underneath without driving the data: the RAM
// keeps the byte the VIC fetched in that cycle (the real-machine program writes its value to $3FFF,
// which the VIC fetches in the border, then writes $00/$01 there and checks the RAM by collisions).
TEST(MemoryPort, RamUnderThePortStoresTheVideoBusByte) {
    struct Case {
        uint16_t address;
        uint8_t written;
        uint8_t videoBus;
    };
    // The first two cases show the VIC's byte arriving in RAM. The third, with $00 on the video
    // bus, shows that the written $35 does not.
    const Case cases[] = {{0x0000, 0x2F, 0x5A}, {0x0001, 0x37, 0xA5}, {0x0001, 0x35, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Board b;
        Vic vic;
        b.memory.vic = &vic;
        // Set after the Board has done its own port writes, so the write below is the one that
        // picks up this byte.
        vic.busValue = c.videoBus;
        b.memory.write(c.address, c.written);
        EXPECT_EQ(b.memory.ram[c.address], c.videoBus);
        EXPECT_EQ(c.address == 0 ? b.memory.port.direction : b.memory.port.latch, c.written);
    }
}

TEST(MemoryPort, PortReadsAreOfferedToTheReadWatch) {
    Board b;
    MLMonitor monitor;
    b.memory.monitor = &monitor;
    monitor.addReadWatch(0x0001);
    // Port writes are kept from the write watch, but port reads do reach the read watch.
    b.memory.read(0x0001);
    EXPECT_TRUE(monitor.breakRequested);
}

// ---- I/O dispatch -------------------------------------------------------------------------------

class MemoryIoTrace : public ::testing::Test {
protected:
    // Turns on tracing and the memory category but no detail, so each test chooses the kind of
    // line it wants to see.
    void SetUp() override {
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Mem, true);
        b.memory.traceManager = &trace;
    }
    // back() on an empty vector is undefined, so an empty buffer gives an empty string and the
    // comparison simply fails.
    std::string lastLine() const {
        const auto lines = trace.bufferedLines();
        return lines.empty() ? std::string() : lines.back();
    }
    // Compares just the end, so whatever the trace puts before the tag does not matter. The length
    // test comes first because the unsigned subtraction would wrap for a line shorter than the
    // tail.
    static bool endsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
    TraceManager trace;
    Board b;
};

TEST_F(MemoryIoTrace, ChipRegistersRepeatThroughTheirRanges) {
    trace.setDetail(TraceDetail::MemIo, true);
    // The VIC repeats every 64 bytes, the SID every 32 and the CIAs every 16: $D3FF keeps offset
    // $3F, $D7FF keeps $1F and $DDFF keeps $0F. No chip is attached, so the lines show the
    // decoding alone.
    const std::pair<uint16_t, const char*> reads[] = {
        {0xD040, "[MEM:IO] read VIC $D000 via $D040"},
        {0xD3FF, "[MEM:IO] read VIC $D03F via $D3FF"},
        {0xD420, "[MEM:IO] read SID $D400 via $D420"},
        {0xD7FF, "[MEM:IO] read SID $D41F via $D7FF"},
        {0xDC10, "[MEM:IO] read CIA1 $DC00 via $DC10"},
        {0xDDFF, "[MEM:IO] read CIA2 $DD0F via $DDFF"},
    };
    for (const auto& [address, line] : reads) {
        b.memory.read(address);
        EXPECT_TRUE(endsWith(lastLine(), line)) << lastLine();
    }
    b.memory.write(0xDC1D, 0x7F);
    EXPECT_TRUE(endsWith(lastLine(), "[MEM:IO] write CIA1 $DC0D via $DC1D value=$7F")) << lastLine();
    b.memory.pokeRam(0xD020, 0x06);  // the monitor's store reaches the VIC's border register
    EXPECT_TRUE(endsWith(lastLine(), "[MEM:IO] write VIC $D020 via $D020 value=$06")) << lastLine();
}

TEST_F(MemoryIoTrace, PortAndCpuAccessLines) {
    trace.setDetail(TraceDetail::MemPort, true);
    b.memory.read(0x0001);
    EXPECT_TRUE(endsWith(lastLine(), "[MEM:PORT] read $0001 value=$37 DDR=$2F latch=$37 sense=H")) << lastLine();
    b.memory.write(0x0001, 0x17);
    // The write's side effects are traced last. $17 under direction $2F drives $07, and the
    // undriven bits add $D0, giving $D7. Bit 5 is low, so the motor is on.
    EXPECT_TRUE(endsWith(lastLine(), "[MEM:PORT] sidefx effective=$D7 motor=ON pla=$07")) << lastLine();

    trace.setDetail(TraceDetail::MemCpu, true);
    // Both arguments are addresses and the end is included: $1000 is traced and $1001 is not.
    trace.addMemoryRange(0x1000, 0x1000);
    b.memory.write(0x1000, 0x42);
    EXPECT_TRUE(endsWith(lastLine(), "[MEMORY] WRITE: Address=$1000 Value=$42 PC=$0000")) << lastLine();
    const size_t count = trace.bufferedLineCount();
    b.memory.read(0x1001);  // outside the traced range
    EXPECT_EQ(trace.bufferedLineCount(), count);
}

TEST(MemoryIo, ReuTakesTheWholeOfIo2WhileEnabled) {
    Board b;
    RecordingMapper& mapper = b.plugCartridge(true, true);
    REU reu;
    b.memory.reu = &reu;
    reu.setModel(1);

    b.memory.write(0xDF0A, 0x80);
    EXPECT_EQ(reu.addressControl, 0x80);
    // The REU keeps the top two bits of this register and reads the other six as ones: $80 | $3F
    // is $BF. Further down, $DFEA & $1F is $0A, the same register.
    EXPECT_EQ(b.memory.read(0xDF0A), 0xBF);
    // Its 32 bytes repeat through the page; the unconnected ones read $FF.
    b.memory.write(0xDF0B, 0x12);
    EXPECT_EQ(b.memory.read(0xDF0B), 0xFF);
    EXPECT_EQ(b.memory.read(0xDFEA), 0xBF);
    EXPECT_TRUE(mapper.reads.empty());
    EXPECT_TRUE(mapper.writes.empty());

    reu.model = 0;  // disabled: the whole of I/O2 is the cartridge's
    b.memory.read(0xDF00);
    EXPECT_EQ(mapper.reads.back(), 0xDF00);
    reu.model = 1;
    // A model number alone is not enough: with no RAM behind it the REU gives the page back to the
    // cartridge.
    reu.ram.clear();
    b.memory.read(0xDF01);
    EXPECT_EQ(mapper.reads.back(), 0xDF01);
}

// ---- DMA ----------------------------------------------------------------------------------------

TEST(MemoryDma, FollowsTheMapWithoutMovingTheBusOnReads) {
    Board b;
    b.plugCartridge(true, false);  // Ultimax, for an open area
    b.memory.write(0x0400, 0x3D);
    EXPECT_EQ(b.memory.dmaRead(0x4000), 0x3D);
    // Poked straight into the array, so the bus keeps $3D and the $44 can come from RAM alone.
    b.memory.ram[0x0400] = 0x44;
    EXPECT_EQ(b.memory.dmaRead(0x0400), 0x44);
    // The processor port is not on the bus: DMA reads the RAM cells under it.
    b.memory.ram[0] = 0x11;
    b.memory.ram[1] = 0x22;
    EXPECT_EQ(b.memory.dmaRead(0x0000), 0x11);
    EXPECT_EQ(b.memory.dmaRead(0x0001), 0x22);
    // Four DMA reads later the bus value is still the one from the processor write; DMA writes,
    // below, do change it.
    EXPECT_EQ(b.memory.lastBusValue, 0x3D);

    b.memory.dmaWrite(0x4000, 0x21);  // dropped, but the bus saw it
    EXPECT_EQ(b.memory.ram[0x4000], 0x00);
    EXPECT_EQ(b.memory.lastBusValue, 0x21);
    b.memory.dmaWrite(0xD801, 0xFE);
    EXPECT_EQ(b.memory.colorRam[1], 0x0E);
}

TEST(MemoryDma, ReuMovesBlocksThroughTheC64Map) {
    Board b;
    REU reu;
    reu.memory = &b.memory;
    b.memory.reu = &reu;
    reu.setModel(1);
    b.memory.basicRom[0x10] = 0xB5;
    for (uint16_t i = 0; i < 4; ++i) {
        b.memory.ram[0x2000 + i] = static_cast<uint8_t>(0x10 + i);
    }
    // C64 -> REU, 4 bytes from $2000 to REU $000100, then back to $A010 (under BASIC).
    const auto program = [&](uint16_t c64, uint8_t type) {
        b.memory.write(0xDF02, c64 & 0xFF);
        b.memory.write(0xDF03, c64 >> 8);
        b.memory.write(0xDF04, 0x00);
        b.memory.write(0xDF05, 0x01);
        b.memory.write(0xDF06, 0x00);
        b.memory.write(0xDF07, 0x04);
        b.memory.write(0xDF08, 0x00);
        b.memory.write(0xDF01, static_cast<uint8_t>(0x90 | type));  // execute at once
        reu.finishTransfer();
    };
    program(0x2000, 0);
    EXPECT_EQ(reu.ram[0x100], 0x10);
    EXPECT_EQ(reu.ram[0x103], 0x13);
    EXPECT_EQ(b.memory.read(0xDF00) & 0x40, 0x40);
    program(0xA010, 1);
    // The DMA write lands in the RAM under BASIC, while the processor still reads the ROM byte at
    // that address.
    EXPECT_EQ(b.memory.ram[0xA010], 0x10);
    EXPECT_EQ(b.memory.ram[0xA013], 0x13);
    EXPECT_EQ(b.memory.read(0xA010), 0xB5);
}

// ---- save state ---------------------------------------------------------------------------------

struct Mem0Layout {
    // The refusal cases fill this struct by position, so the order of the fields matters: {1,
    // 65536, 1025} changes the colour length alone.
    uint32_t version = 1;
    size_t ramLength = Memory::ramSize;
    size_t colorLength = Memory::colorRamSize;
    size_t windowLength = Memory::cartWindowSize;
    bool truncate = false;  // stop after the port bytes
};

// The write order is the chunk's layout, so it has to match what loadState reads. The filler
// differs from a fresh Board, for example $A5 against $00 in RAM, so a field taken from a refused
// chunk shows up.
std::vector<uint8_t> mem0File(const Mem0Layout& layout, const char* tag = "MEM0") {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk(tag);
    writer.writeU32(layout.version);
    writer.writeByteVector(std::vector<uint8_t>(layout.ramLength, 0xA5));
    writer.writeByteVector(std::vector<uint8_t>(layout.colorLength, 0x03));
    writer.writeU8(0x2F);
    writer.writeU8(0x10);
    if (!layout.truncate) {
        writer.writeU8(0x66);
        writer.writeBool(true);
        writer.writeByteVector(std::vector<uint8_t>(layout.windowLength, 0x01));
        writer.writeByteVector(std::vector<uint8_t>(layout.windowLength, 0x02));
        writer.writeByteVector(std::vector<uint8_t>(layout.windowLength, 0x03));
    }
    writer.endChunk();
    return writer.buffer();
}

// The file header and the chunk header have to be consumed first, leaving the reader at the
// chunk's body as loadState needs it. EXPECT is used because ASSERT cannot return from a function
// with a result.
bool loadMem0(Memory& memory, const std::vector<uint8_t>& file) {
    StateReader reader;
    reader.loadBuffer(file);
    EXPECT_TRUE(reader.readHeader());
    ChunkHeader header;
    EXPECT_TRUE(reader.nextChunk(header));
    return memory.loadState(header, reader);
}

TEST(MemoryState, RoundTripRestoresContentsAndReappliesThePort) {
    Board saved;
    saved.memory.ram[0x1234] = 0x56;
    saved.memory.colorRam[0x10] = 0x0E;
    saved.memory.cartHiE000[0x1FFF] = 0x99;
    saved.memory.cartridgeAttached = true;
    // In $15 bit 5 is clear, so the motor runs, and the low three bits are 5 with HIRAM low. As
    // the last write it also leaves $15 on the bus.
    saved.memory.write(0x0001, 0x15);  // motor on, BASIC and KERNAL out
    StateWriter writer(1);
    writer.beginFile();
    saved.memory.saveState(writer);

    Board loaded;
    Cassette cassette;
    loaded.memory.cassette = &cassette;
    ASSERT_TRUE(loadMem0(loaded.memory, writer.buffer()));
    EXPECT_EQ(loaded.memory.ram, saved.memory.ram);
    EXPECT_EQ(loaded.memory.colorRam[0x10], 0x0E);
    EXPECT_EQ(loaded.memory.cartHiE000[0x1FFF], 0x99);
    EXPECT_TRUE(loaded.memory.cartridgeAttached);
    EXPECT_EQ(loaded.memory.port.latch, 0x15);
    EXPECT_EQ(loaded.memory.lastBusValue, 0x15);
    EXPECT_EQ(loaded.pla.latch, 0x05);
    // Nothing wrote to the port after this cassette was attached, so the motor can be running only
    // because loading applied the restored port.
    EXPECT_TRUE(cassette.motorRunning);
}

TEST(MemoryState, RefusedChunksChangeNothing) {
    struct Case {
        const char* name;
        Mem0Layout layout;
        const char* tag;
    };
    const Case cases[] = {
        {"other tag", {}, "PLA0"},
        {"version 3", {3}, "MEM0"},
        {"short RAM", {1, 65535}, "MEM0"},
        {"long RAM", {1, 65537}, "MEM0"},
        {"long colour RAM", {1, 65536, 1025}, "MEM0"},
        {"short window", {1, 65536, 1024, 100}, "MEM0"},
        {"truncated", {1, 65536, 1024, 8192, true}, "MEM0"},
    };
    for (const Case& c : cases) {
        Board b;
        Cassette cassette;
        b.memory.cassette = &cassette;
        b.memory.ram[0x0800] = 0x77;
        EXPECT_FALSE(loadMem0(b.memory, mem0File(c.layout, c.tag))) << c.name;
        EXPECT_EQ(b.memory.ram.size(), Memory::ramSize) << c.name;
        // In the truncated case the RAM and colour blocks are complete and of the right size, yet
        // neither may be taken. The loader has to read the chunk to its end before it changes a
        // field.
        EXPECT_EQ(b.memory.ram[0x0800], 0x77) << c.name;
        EXPECT_EQ(b.memory.colorRam[0], 0x00) << c.name;
        EXPECT_EQ(b.memory.port.latch, 0x37) << c.name;
        EXPECT_EQ(b.memory.lastBusValue, 0x37) << c.name;  // from the KERNAL-like set-up
        EXPECT_FALSE(b.memory.cartridgeAttached) << c.name;
        EXPECT_EQ(b.memory.cartHi.size(), Memory::cartWindowSize) << c.name;
        EXPECT_FALSE(cassette.motorRunning) << c.name;
    }
    // The same builder with default lengths is accepted, so the refusals above come from the
    // altered part and not from the way the file is made.
    Board good;
    EXPECT_TRUE(loadMem0(good.memory, mem0File({})));
    EXPECT_EQ(good.memory.ram[0x0800], 0xA5);
}

}  // namespace

namespace {

TEST(MemoryVic, BankOfTheLineSelectsRamOrCharacterRom) {
    Memory memory;
    Vic vic;
    memory.vic = &vic;
    vic.bus.resetLines(4, 0);
    vic.bus.setLineBank(1, 0x4000);
    vic.bus.setLineBank(2, 0x8000);
    vic.bus.setLineBank(3, 0xC000);
    memory.charRom[0x000] = 0x3C;
    memory.charRom[0x800] = 0x18;
    memory.ram[0x5000] = 0x50;
    memory.ram[0xD800] = 0xD8;
    memory.ram[0x8000] = 0x80;
    EXPECT_EQ(memory.vicRead(0x1000, 0), 0x3C);
    EXPECT_EQ(memory.vicRead(0x1000, 1), 0x50);
    EXPECT_EQ(memory.vicRead(0x1800, 2), 0x18);
    EXPECT_EQ(memory.vicRead(0x0000, 2), 0x80);
    EXPECT_EQ(memory.vicRead(0x1800, 3), 0xD8);
    EXPECT_EQ(memory.vicRead(0x1000, 4), 0x3C);  // a line past the table reads bank 0
}

}  // namespace
