// The early program's bus access rules in one table: no cartridge claim ahead of the PLA (the mapper
// below claims every address it is shown), cartridge-region writes that also land in the RAM
// beneath, colour RAM writes that skip the write watch, and the value left on the bus.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "monitor/MLMonitor.h"

namespace {

class ClaimingMapper : public CartridgeMapper {
public:
    ClaimingMapper() {
        claimsAddresses = true;
        romReadPages = 0xFFFF;
    }
    int readIO(uint16_t address) override {
        calls.push_back(address);
        // 0x5A matches no result in the table, so a read answered here by mistake fails on its
        // value as well as on the call count.
        return 0x5A;
    }
    void writeIO(uint16_t address, uint8_t) override { calls.push_back(address); }
    bool handlesAddress(uint16_t) override { return true; }
    bool handlesRomRead(uint16_t) override { return false; }
    // Set per row, because a cartridge-region write has to reach RAM whether or not the mapper
    // also takes it.
    bool handlesRomWrite(uint16_t) override { return romWrites; }

    bool romWrites = false;
    std::vector<uint16_t> calls;
};

enum class Wiring { None, Eight, Sixteen, Ultimax };
enum class Access { Read, Write };

struct Row {
    const char* what;
    Wiring wiring;
    bool romWrites;
    Access access;
    uint16_t address;
    uint8_t value;       // the byte written
    int result;          // the byte read, -1 for a write
    // RAM is inspected directly, not through the bus, so a row can show that a ROM read or a
    // colour RAM write left the byte beneath at 0x11.
    int ramAfter;        // RAM at the address afterwards, -1 unchecked
    size_t mapperCalls;  // accesses that reached the mapper
    uint8_t lastBus;     // the bus value afterwards
    bool watchHit;       // with a write watch on the address
};

// The two starting values differ so that a read served from RAM (0x11) cannot pass for one that
// returns the stale bus value (0x99).
constexpr uint8_t kRamBefore = 0x11;
constexpr uint8_t kBusBefore = 0x99;

TEST(EarlyMemoryAccess, RulesOfTheBusAccessTable) {
    const Row rows[] = {
        {"RAM read: no claim ahead of the PLA", Wiring::Eight, false, Access::Read, 0x0800, 0, kRamBefore, kRamBefore, 0,
         kRamBefore, false},
        {"RAM write: no claim ahead of the PLA", Wiring::Eight, false, Access::Write, 0x0800, 0x22, -1, 0x22, 0, 0x22,
         true},
        {"BASIC read: the ROM, no claim", Wiring::Eight, false, Access::Read, 0xA000, 0, 0x77, kRamBefore, 0, 0x77,
         false},
        {"BASIC write: the RAM beneath", Wiring::Eight, false, Access::Write, 0xA000, 0x33, -1, 0x33, 0, 0x33, true},
        {"cartridge LO write: the RAM beneath", Wiring::Eight, false, Access::Write, 0x8000, 0x44, -1, 0x44, 0, 0x44,
         true},
        {"cartridge LO write claimed by the mapper: RAM and mapper", Wiring::Eight, true, Access::Write, 0x8000, 0x45,
         -1, 0x45, 1, 0x45, true},
        {"cartridge HI write: the RAM beneath", Wiring::Sixteen, true, Access::Write, 0xA000, 0x46, -1, 0x46, 1, 0x46,
         true},
        {"cartridge HI at $E000 write: the RAM beneath, no ROM-write claim", Wiring::Ultimax, true, Access::Write,
         0xE000, 0x47, -1, 0x47, 0, 0x47, true},
        {"colour RAM write: low nibble, no watch", Wiring::None, false, Access::Write, 0xD800, 0xA5, -1, kRamBefore, 0,
         0xA5, false},
        {"colour RAM read: high nibble set", Wiring::None, false, Access::Read, 0xD801, 0, 0xF6, kRamBefore, 0, 0xF6,
         false},
        {"unmapped Ultimax read: the last bus value", Wiring::Ultimax, false, Access::Read, 0x1000, 0, kBusBefore,
         kRamBefore, 0, kBusBefore, false},
        {"unmapped Ultimax write: nothing stored, the watch still asked", Wiring::Ultimax, false, Access::Write, 0x1000,
         0x48, -1, kRamBefore, 0, 0x48, true},
        {"port write: no watch", Wiring::None, false, Access::Write, 0x0001, 0x37, -1, -1, 0, 0x37, false},
        {"direction register read: onto the bus", Wiring::None, false, Access::Read, 0x0000, 0, 0x2F, -1, 0, 0x2F,
         false},
    };
    // The whole board is rebuilt for each row, so no stored byte, bus value or watch hit carries
    // over to the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PLA pla;
        Memory memory;
        Cartridge cartridge;
        MLMonitor monitor;
        memory.pla = &pla;
        memory.monitor = &monitor;
        // These setup writes come before the mapper is plugged in, so they cannot appear in its
        // call log.
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x37);
        ClaimingMapper* mapper = nullptr;
        if (row.wiring != Wiring::None) {
            auto owned = std::make_unique<ClaimingMapper>();
            // The raw pointer is kept because ownership moves into the cartridge below; it stays
            // valid until the cartridge goes at the end of the row.
            mapper = owned.get();
            mapper->romWrites = row.romWrites;
            cartridge.mapper = std::move(owned);
            // Ultimax is EXROM high with GAME low, Eight is EXROM low with GAME high, and Sixteen
            // leaves both low.
            cartridge.exromLine = row.wiring == Wiring::Ultimax;
            cartridge.gameLine = row.wiring == Wiring::Eight;
            memory.cartridge = &cartridge;
            pla.cartridge = &cartridge;
            // Memory and PLA hold separate attachment flags, and both are set so that they agree
            // about the cartridge.
            memory.cartridgeAttached = true;
            pla.cartridgeAttached = true;
        }
        memory.basicRom[0] = 0x77;
        // Only the low nibble is stored; the $D801 row expects it back as 0xF6.
        memory.colorRam[1] = 0x06;
        // Addresses 0 and 1 are the processor port, whose rows leave RAM unchecked with -1.
        if (row.address > 1) memory.ram[row.address] = kRamBefore;
        // Must follow the port writes above, since a write leaves its value on the bus and would
        // replace 0x99.
        memory.lastBusValue = kBusBefore;
        // Armed last, so that only the access under test can trip it. The values written in the
        // table all differ from the 0x11 given here.
        monitor.setWriteWatch(row.address, kRamBefore);

        if (row.access == Access::Read) {
            EXPECT_EQ(memory.read(row.address), row.result);
        } else {
            memory.write(row.address, row.value);
        }
        if (row.ramAfter >= 0) { EXPECT_EQ(memory.ram[row.address], row.ramAfter); }
        // The write of 0xA5 must leave 5 in colour RAM, while the check above finds the RAM
        // beneath still at 0x11.
        if (row.address == 0xD800) { EXPECT_EQ(memory.colorRam[0], row.value & 0x0F); }
        EXPECT_EQ(mapper != nullptr ? mapper->calls.size() : 0u, row.mapperCalls);
        EXPECT_EQ(memory.lastBusValue, row.lastBus);
        EXPECT_EQ(monitor.breakRequested, row.watchHit);
    }
}

}  // namespace
