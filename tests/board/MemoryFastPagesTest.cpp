#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/GenericMapper.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "monitor/MLMonitor.h"

// The processor takes RAM and ROM bytes straight from the memory map's fast pages; these tests hold
// every such byte against what Memory::read and Memory::write, the exact path, do with the access.

namespace {

bool romOrRam(PlaRegion region) {
    return region == PlaRegion::Ram || region == PlaRegion::KernalRom || region == PlaRegion::BasicRom ||
           region == PlaRegion::CharRom;
}

// Memory, PLA and a processor on it, with every buffer holding its own pattern so that a byte taken
// from the wrong buffer or offset shows.
struct FastRig {
    FastRig() {
        memory.pla = &pla;
        cpu.bus = &memory;
        for (size_t i = 0; i < memory.ram.size(); ++i) memory.ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        for (size_t i = 0; i < memory.basicRom.size(); ++i) memory.basicRom[i] = static_cast<uint8_t>(i * 5 + 1);
        for (size_t i = 0; i < memory.kernalRom.size(); ++i) memory.kernalRom[i] = static_cast<uint8_t>(i * 3 + 2);
        for (size_t i = 0; i < memory.charRom.size(); ++i) memory.charRom[i] = static_cast<uint8_t>(i * 11 + 3);
        for (int window = 0; window < 3; ++window) {
            std::vector<uint8_t>& buffer = *memory.cartridgeWindow(window);
            for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 13 + window);
        }
        memory.write(0x0000, 0x2F);
        port(0x37);
    }
    // A port store, then one decoded access, which lets the map derive its pages for the new banking.
    void port(uint8_t latch) {
        cpu.write(0x0001, latch, BusAccessType::Write);
        cpu.read(0x0002, BusAccessType::Read);
    }
    void plug(bool exrom, bool game) {
        cartridge.memory = &memory;
        cartridge.installMapper(std::make_unique<GenericMapper>());
        cartridge.exromLine = exrom;
        cartridge.gameLine = game;
        memory.cartridge = &cartridge;
        pla.cartridge = &cartridge;
        memory.setCartridgeAttached(true);
        pla.cartridgeAttached = true;
    }
    size_t fastReadPages() const {
        size_t count = 0;
        for (unsigned page = 0; page < 256; ++page) count += memory.fastReadPage(static_cast<uint16_t>(page << 8 | 2)) != nullptr;
        return count;
    }

    PLA pla;
    Memory memory;
    Cartridge cartridge;
    CPU cpu;
};

// Every address the processor reads, through its own read, against Memory::read: the byte and the
// value left on the bus. Only plain RAM and ROM pages may be fast.
void expectReadsMatch(FastRig& rig, const char* what) {
    for (unsigned address = 0x0002; address <= 0xFFFF; ++address) {
        const auto at = static_cast<uint16_t>(address);
        const bool fast = rig.memory.fastReadPage(at) != nullptr;
        const PlaRegion region = rig.pla.regionAt(at);
        if (fast) { ASSERT_TRUE(romOrRam(region)) << what << " $" << std::hex << address; }
        if (!romOrRam(region)) continue;  // I/O reads have effects of their own; they take the call anyway
        rig.memory.lastBusValue = 0x00;
        const uint8_t byFast = rig.cpu.read(at, BusAccessType::Read);
        const uint8_t busByFast = rig.memory.lastBusValue;
        rig.memory.lastBusValue = 0x00;
        const uint8_t bySlow = rig.memory.read(at);
        ASSERT_EQ(byFast, bySlow) << what << " $" << std::hex << address;
        ASSERT_EQ(busByFast, rig.memory.lastBusValue) << what << " $" << std::hex << address;
    }
}

// The same writes, fast on one rig and through Memory::write on the other, leave the same memory.
void expectWritesMatch(FastRig& fast, FastRig& slow, const char* what) {
    for (unsigned address = 0x0002; address <= 0xFFFF; ++address) {
        const auto at = static_cast<uint16_t>(address);
        if (fast.memory.fastWritePage(at) == nullptr) continue;
        const auto value = static_cast<uint8_t>(address ^ 0x5A);
        fast.cpu.write(at, value, BusAccessType::Write);
        slow.memory.write(at, value);
        ASSERT_EQ(fast.memory.lastBusValue, slow.memory.lastBusValue) << what << " $" << std::hex << address;
    }
    EXPECT_EQ(fast.memory.ram, slow.memory.ram) << what;
    EXPECT_EQ(fast.memory.colorRam, slow.memory.colorRam) << what;
}

TEST(MemoryFastPages, EveryPortBankingReadsAndWritesAsTheExactPath) {
    for (uint8_t latch = 0; latch < 8; ++latch) {
        FastRig fast;
        FastRig slow;
        fast.port(static_cast<uint8_t>(0x30 | latch));
        slow.port(static_cast<uint8_t>(0x30 | latch));
        const std::string what = "latch " + std::to_string(latch);
        // Every page the PLA gives RAM or a ROM is fast, the rest are not.
        for (unsigned page = 0; page < 256; ++page) {
            const auto at = static_cast<uint16_t>(page << 8 | 0x10);
            EXPECT_EQ(fast.memory.fastReadPage(at) != nullptr, romOrRam(fast.pla.regionAt(at))) << what << " page " << page;
            EXPECT_EQ(fast.memory.fastWritePage(at) != nullptr, romOrRam(fast.pla.regionAt(at))) << what << " page " << page;
        }
        EXPECT_EQ(fast.memory.fastReadPage(0x0001), nullptr);
        EXPECT_EQ(fast.memory.fastWritePage(0x0000), nullptr);
        expectReadsMatch(fast, what.c_str());
        expectWritesMatch(fast, slow, what.c_str());
    }
}

TEST(MemoryFastPages, BankingChangesOutsideTheProcessorEmptyThePages) {
    FastRig rig;
    ASSERT_NE(rig.memory.fastReadPage(0xA000), nullptr);
    // The reset controller sets the latch on the PLA directly.
    rig.pla.setLatch(0x00);
    EXPECT_EQ(rig.cpu.read(0xA000, BusAccessType::Read), rig.memory.ram[0xA000]);
    rig.pla.reset();
    EXPECT_EQ(rig.cpu.read(0xA000, BusAccessType::Read), rig.memory.basicRom[0]);
    rig.memory.resetProcessorPort();
    rig.cpu.read(0x0002, BusAccessType::Read);
    expectReadsMatch(rig, "after the port's reset");
}

TEST(MemoryFastPages, EveryCartridgeModeTakesTheExactPathAcrossABankSwitch) {
    for (uint8_t mode = 0; mode < 32; ++mode) {
        FastRig rig;
        rig.plug(mode & 0x10, mode & 0x08);
        rig.port(static_cast<uint8_t>(0x30 | (mode & 0x07)));
        const std::string what = "mode " + std::to_string(mode);
        EXPECT_EQ(rig.fastReadPages(), 0u) << what;
        // A bank placed into the windows and a RAM switch are seen at once.
        rig.memory.writeCartridgeRom(0x0000, 0xC3, 0);
        rig.memory.writeCartridgeRom(0x0000, 0xC4, 1);
        rig.memory.cartRamAtRomh = true;
        for (uint16_t address : {0x1000, 0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xFFFE}) {
            rig.memory.lastBusValue = 0;
            const uint8_t byFast = rig.cpu.read(address, BusAccessType::Read);
            const uint8_t bus = rig.memory.lastBusValue;
            rig.memory.lastBusValue = 0;
            EXPECT_EQ(byFast, rig.memory.read(address)) << what << " $" << std::hex << address;
            EXPECT_EQ(bus, rig.memory.lastBusValue) << what << " $" << std::hex << address;
        }
    }
}

TEST(MemoryFastPages, UnpluggingTheCartridgeBringsThePagesBack) {
    FastRig rig;
    rig.plug(true, false);
    rig.cpu.read(0x0002, BusAccessType::Read);
    EXPECT_EQ(rig.fastReadPages(), 0u);
    rig.memory.setCartridgeAttached(false);
    rig.pla.cartridgeAttached = false;
    rig.cpu.read(0x0002, BusAccessType::Read);
    EXPECT_EQ(rig.fastReadPages(), 256u - 16u);  // all but the I/O area
    expectReadsMatch(rig, "after unplugging");
}

TEST(MemoryFastPages, AStateLoadRederivesThePagesFromTheLoadedBuffers) {
    FastRig saved;
    saved.port(0x35);
    saved.memory.ram[0x1234] = 0x99;
    saved.memory.ram[0xA000] = 0x77;
    StateWriter writer(1);
    writer.beginFile();
    saved.memory.saveState(writer);
    saved.pla.saveState(writer);

    FastRig loaded;
    ASSERT_NE(loaded.memory.fastReadPage(0x1234), nullptr);
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(loaded.memory.loadState(header, reader));
    EXPECT_EQ(loaded.cpu.read(0x1234, BusAccessType::Read), 0x99);
    EXPECT_EQ(loaded.cpu.read(0xA000, BusAccessType::Read), 0x77);  // $35: BASIC out
    loaded.cpu.write(0x1234, 0x42, BusAccessType::Write);
    EXPECT_EQ(loaded.memory.ram[0x1234], 0x42);
    expectReadsMatch(loaded, "after the load");
}

TEST(MemoryFastPages, WatchesAndTheTraceSwitchTakeTheExactPath) {
    FastRig rig;
    MLMonitor monitor;
    TraceManager trace;
    rig.memory.monitor = &monitor;
    rig.memory.traceManager = &trace;
    rig.cpu.read(0x0800, BusAccessType::Read);  // a decoded access: the pages know them from here on
    rig.port(0x37);
    ASSERT_NE(rig.memory.fastReadPage(0x1000), nullptr);

    monitor.addReadWatch(0x1000);
    rig.cpu.read(0x1000, BusAccessType::Read);
    EXPECT_TRUE(monitor.breakRequested);
    // Only the watched page leaves the fast pages.
    EXPECT_EQ(rig.memory.fastReadPage(0x1000), nullptr);
    EXPECT_NE(rig.memory.fastReadPage(0x1100), nullptr);
    EXPECT_NE(rig.memory.fastWritePage(0x1000), nullptr);

    monitor.breakRequested = false;
    monitor.setWriteWatch(0x2000, 0x00);
    rig.cpu.write(0x2000, 0x01, BusAccessType::Write);
    EXPECT_TRUE(monitor.breakRequested);

    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Mem, true);
    trace.setDetail(TraceDetail::MemCpu, true);
    trace.addMemoryRange(0x3000, 0x3000);
    const size_t before = trace.bufferedLineCount();
    rig.cpu.read(0x3000, BusAccessType::Read);
    EXPECT_EQ(trace.bufferedLineCount(), before + 1);
    trace.setEnabled(false);
}

TEST(MemoryFastPages, TheReuHoldingTheBusDropsTheProcessorsWrites) {
    FastRig rig;
    REU reu;
    reu.memory = &rig.memory;
    rig.memory.reu = &reu;
    reu.setModel(1);
    rig.memory.invalidateFastPages();  // the machine builder wires the REU before anything runs
    rig.cpu.read(0x0002, BusAccessType::Read);
    EXPECT_EQ(rig.memory.fastWritePage(0xFF00), nullptr);  // $FF00 may start an armed transfer
    ASSERT_NE(rig.memory.fastWritePage(0x2000), nullptr);

    // A C64-to-REU transfer of a few bytes: the REU holds the bus until it is clocked through.
    rig.memory.write(0xDF07, 0x10);
    rig.memory.write(0xDF08, 0x00);
    rig.cpu.write(0xDF01, 0x90, BusAccessType::Write);
    ASSERT_TRUE(rig.memory.processorOffBus);
    const uint8_t before = rig.memory.ram[0x2000];
    rig.cpu.write(0x2000, static_cast<uint8_t>(before + 1), BusAccessType::Write);
    EXPECT_EQ(rig.memory.ram[0x2000], before);
}

}  // namespace
