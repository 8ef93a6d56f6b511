// Damaged "CART" chunks with each mapper's nested chunk inside: refused whole, or taken and run.
#include <gtest/gtest.h>

#include "support/ChunkFuzz.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Small banks of the shapes each kind takes (two where it has two), the lines the kind's images use.
CrtWriter imageFor(uint16_t type) {
    CrtWriter image;
    image.hardwareType(type).lines(type == 32 || type == 14 ? 1 : 0, type == 5 || type == 8 || type == 21 ||
                                                                           type == 16 || type == 18 || type == 23 ||
                                                                           type == 4 || type == 32 || type == 14 || type == 40 ||
                                                                           type == 11
                                                                       ? 0
                                                                       : 1);
    const bool sixteen = type == 8 || type == 21 || type == 16 || type == 23 || type == 11;
    const bool oneBank = type == 4 || type == 6 || type == 10 || type == 11 || type == 12 || type == 16 ||
                         type == 28 || type == 45;
    // The second chip of a bank: ROMH at $A000, Magic Formel's only chips at $E000.
    const bool withHigh = type == 4 || type == 5 || type == 18 || type == 20 || type == 32 || type == 36 ||
                          type == 40 || type == 53;
    for (uint16_t bank = 0; bank < (oneBank ? 1 : 2); ++bank) {
        const auto fill = [bank](size_t size, int seed) {
            return CrtWriter::pattern(size, static_cast<uint8_t>(bank + seed));
        };
        if (type == 14) {
            image.chip(bank, 0xE000, fill(8192, 7));
            continue;
        }
        // Super Zaxxon's one ROML chip answers in both banks.
        if (type != 18 || bank == 0) image.chip(bank, 0x8000, fill(sixteen ? 16384 : 8192, 0));
        // Ocean shows the ROMH chip of bank + 16.
        if (withHigh) image.chip(static_cast<uint16_t>(type == 5 ? bank + 16 : bank), 0xA000, fill(8192, 7));
    }
    return image;
}

template <uint16_t Type>
struct MapperRig {
    MapperRig() {
        EXPECT_TRUE(port.load(imageFor(Type))) << port.cartridge.lastError();
        port.memory.write(0xDE00, 0x01);
        (void)port.memory.read(0x9000);
    }
    void save(StateWriter& w) const { port.cartridge.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return port.cartridge.loadState(h, r); }
    void exercise() {
        for (uint32_t a = 0xDE00; a < 0xE000; a += 0x41) {
            (void)port.memory.read(static_cast<uint16_t>(a));
            port.memory.write(static_cast<uint16_t>(a), static_cast<uint8_t>(a));
        }
        for (uint32_t a = 0x8000; a < 0xC000; a += 0x123) (void)port.memory.read(static_cast<uint16_t>(a));
        if (port.cartridge.tickingMapper != nullptr) port.cartridge.tickingMapper->tick(600);
    }
    CartridgePort port;
};

template <uint16_t Type>
void fuzzKind() {
    SCOPED_TRACE("hardware type " + std::to_string(Type));
    chunkfuzz::fuzz<MapperRig<Type>>("CART", 12, 0x5100 + Type);
}

TEST(MapperChunkFuzz, GameCartridges) {
    fuzzKind<19>();
    fuzzKind<5>();
    fuzzKind<7>();
    fuzzKind<8>();
    fuzzKind<17>();
    fuzzKind<15>();
    fuzzKind<21>();
}

TEST(MapperChunkFuzz, UtilityCartridges) {
    fuzzKind<4>();
    fuzzKind<22>();
    fuzzKind<14>();
    fuzzKind<11>();
    fuzzKind<12>();
    fuzzKind<23>();
    fuzzKind<18>();
    fuzzKind<28>();
    fuzzKind<53>();
}

TEST(MapperChunkFuzz, FastLoadEasyFlashAndGMod2) {
    fuzzKind<10>();
    fuzzKind<16>();
    fuzzKind<32>();
    fuzzKind<60>();
}

// The Action Replay family's chunks are fuzzed frozen in their own tests.
TEST(MapperChunkFuzz, RetroReplay) { fuzzKind<36>(); }

TEST(MapperChunkFuzz, SuperSnapshotFreezeFrameAndExpert) {
    fuzzKind<40>();
    fuzzKind<20>();
    fuzzKind<45>();
    fuzzKind<77>();
    fuzzKind<6>();
}

}  // namespace
