/*
 * Feeds randomly damaged cartridge data to a running machine by two routes: image files attached
 * through the media manager, and the "CART" chunk of a saved state. Both tests hold to the same
 * rule: a refusal must leave the saved state byte for byte as it was, and anything accepted must
 * run a frame without throwing. After an accepted case the good cartridge is put back, so each
 * iteration starts from a working machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"

// Part of the sanitizer run (tools/sanitize-fuzz.sh runs StateFuzz.*): damaged cartridge images
// and damaged "CART" chunks against a machine with a 16K cartridge running.

namespace {

using Bytes = std::vector<uint8_t>;

int fuzzCount() {
    // The variable's count is divided by three, so 3000 gives 1001 iterations. Unset, zero,
    // negative or non-numeric text falls through to 600, since atoi yields 0 for text it cannot
    // read.
    if (const char* text = std::getenv("BRINVALE_STATE_FUZZ_ITERATIONS")) {
        const int count = std::atoi(text);
        if (count > 0) return count / 3 + 1;
    }
    return 600;
}

// The header, the first packet header and the bytes around the end are where a loader's checks
// live, so most damage lands there.
Bytes damage(const Bytes& good, std::mt19937& rng) {
    Bytes bytes = good;
    const auto below = [&](size_t n) { return n == 0 ? size_t{0} : size_t(rng() % n); };
    const auto spot = [&] {
        // Picks the first 96 bytes, the last 32 or the whole image with equal chance. The first
        // case needs an image of at least 96 bytes, which the 16K one far exceeds.
        switch (below(3)) {
        case 0: return below(96);
        case 1: return bytes.size() - 1 - below(std::min<size_t>(bytes.size(), 32));
        default: return below(bytes.size());
        }
    };
    switch (below(5)) {
    case 0:
        for (size_t n = 1 + below(4); n > 0 && !bytes.empty(); --n) bytes[spot()] = uint8_t(rng());
        break;
    case 1: bytes.resize(below(bytes.size())); break;
    case 2: bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size())), 1 + below(20), uint8_t(rng())); break;
    case 3:  // a packet or ROM size field
        if (bytes.size() > 80) {
            // The first packet starts at 64, so this hits bytes 68 to 71 or 78 to 79, all within
            // the size checked above.
            const size_t at = 64 + (below(2) == 0 ? 4 + below(4) : 14 + below(2));
            bytes[at] = uint8_t(rng());
        }
        break;
    default:  // hardware type, line bytes, load address, bank
        if (bytes.size() > 80) {
            const size_t fields[] = {0x16, 0x17, 0x18, 0x19, 64 + 10, 64 + 11, 64 + 12, 64 + 13, 64 + 8, 64 + 9};
            // Three times in four the value stays below 80, which keeps many of the damaged fields
            // near plausible values; otherwise it is any byte.
            bytes[fields[below(std::size(fields))]] = uint8_t(rng() % 4 == 0 ? rng() : below(80));
        }
        break;
    }
    return bytes;
}

// The upper 8K holds the BASIC ROM, so the machine can still reach READY with this cartridge
// plugged in.
Bytes basicSixteenK() {
    const std::string basic = readWholeFile(BootedMachine::romPath("basic_generic.rom"));
    Bytes chip = CrtWriter::pattern(8192, 0x44);
    chip.insert(chip.end(), basic.begin(), basic.end());
    return CrtWriter().lines(0, 0).chip(0, 0x8000, chip).bytes();
}

TEST(StateFuzz, DamagedCartridgeImagesAreRefusedWholeOrRun) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    MediaManager& media = *machine.parts().mediaManager;
    StateManager& states = stateManagerOf(*machine.computer);
    const Bytes good = basicSixteenK();
    const std::string goodPath = dir.file("good.crt"), damagedPath = dir.file("damaged.crt");
    CrtWriter::writeBytes(goodPath, good);
    media.cartridgePath = goodPath;
    media.attachCartridge();
    ASSERT_TRUE(media.cartridgeAttached);
    ASSERT_GT(machine.bootToReady(), 0);

    std::mt19937 rng(0xC0FFEEu);
    int refused = 0, accepted = 0;
    testing::internal::CaptureStderr();
    for (int i = 0, count = fuzzCount(); i < count; ++i) {
        CrtWriter::writeBytes(damagedPath, damage(good, rng));
        const Bytes before = states.saveToBuffer();
        media.cartridgePath = damagedPath;
        media.attachCartridge();
        // A refusal shows itself by the manager putting the previous path back, so a path that
        // stays means the image was taken.
        if (media.cartridgePath != damagedPath) {
            ++refused;
            ASSERT_TRUE(media.cartridgeAttached) << "iteration " << i;
            ASSERT_TRUE(states.saveToBuffer() == before) << "iteration " << i << ": " << media.lastMessage;
            continue;
        }
        ++accepted;
        ASSERT_NO_THROW(machine.session->runFrame()) << "iteration " << i;
        media.cartridgePath = goodPath;
        media.attachCartridge();
        ASSERT_EQ(media.cartridgePath, goodPath);
    }
    testing::internal::GetCapturedStderr();
    // Both outcomes must have occurred, or one half of the loop would have passed without being
    // tried.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

TEST(StateFuzz, DamagedCartChunksAreRefusedWholeOrRun) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    MediaManager& media = *machine.parts().mediaManager;
    StateManager& states = stateManagerOf(*machine.computer);
    CrtWriter::writeBytes(dir.file("good.crt"), basicSixteenK());
    media.cartridgePath = dir.file("good.crt");
    media.attachCartridge();
    ASSERT_GT(machine.bootToReady(), 0);
    const StateFile file = StateFile::parse(states.saveToBuffer());
    const int cart = file.indexOf("CART");
    ASSERT_GE(cart, 0);
    // Refers to the undamaged file, so the spots are always computed from the full length; the
    // cases that use them do not shorten the copy.
    const Bytes& payload = file.chunks[size_t(cart)].payload;
    const Bytes running = states.saveToBuffer();

    std::mt19937 rng(0xCA27u);
    int refused = 0, accepted = 0;
    for (int i = 0, count = fuzzCount(); i < count; ++i) {
        StateFile damaged = file;
        Bytes& bytes = damaged.chunks[size_t(cart)].payload;
        // The fields before the image, the image's own header and packet, and the tail.
        const size_t spots[] = {rng() % 12, 12 + rng() % 100, payload.size() - 1 - rng() % 12, rng() % payload.size()};
        switch (rng() % 3) {
        // The XOR value is 1 to 255 and never 0, so this case is certain to change the byte.
        case 0: bytes[spots[rng() % 4]] ^= uint8_t(1 + rng() % 255); break;
        case 1: bytes.resize(rng() % bytes.size()); break;
        default: bytes[spots[rng() % 4]] = uint8_t(rng() % 5); break;
        }
        const Bytes before = states.saveToBuffer();
        if (!states.loadFromBuffer(damaged.build())) {
            ++refused;
            ASSERT_TRUE(states.saveToBuffer() == before) << "iteration " << i << ": " << states.lastError();
            continue;
        }
        ++accepted;
        ASSERT_NO_THROW(machine.session->runFrame()) << "iteration " << i;
        // Clears any pause left by the frame just run, so it does not carry over into the next
        // iteration.
        machine.computer->paused.exchange(0);
        ASSERT_TRUE(states.loadFromBuffer(running)) << states.lastError();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

}  // namespace
