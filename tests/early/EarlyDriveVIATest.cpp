/*
 * Checks the VIA models of the 1541 and the 1571, which differ on purpose in these tests: timer
 * start and reload, which accesses acknowledge a flag, shift modes and the ATN pull. The bare chip
 * tests write registers and tick by hand; the Wired structs put the chips into a drive, so that
 * port writes reach the motor, the bus lines and the disk surface. Templates shared by both chips
 * check saved payloads and the skipping of quiet cycles. Tests often look at registers[] directly,
 * because readRegister() can acknowledge a flag.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1541.h"
#include "iec/D1541VIA.h"
#include "iec/D1571.h"
#include "iec/D1571VIA.h"
#include "iec/GCRCodec.h"
#include "iec/IECBUS.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/iec/PayloadSupport.h"
#include "tests/support/TestData.h"

// The earlier drive VIAs, register by register, with the drives that give their ports meaning.

namespace {

std::string testRom(const char* half) { return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin"; }

// The project's 1541 test ROM halves joined into one 16 KB image, which a 1571 takes as its ROM.
std::string joinedRom(const ScratchDir& dir) {
    const std::string path = dir.file("1571.rom");
    std::ofstream out(path, std::ios::binary);
    // The low half must be written first, so that it fills the first part of the image.
    for (const char* half : {"lo", "hi"}) {
        std::ifstream in(testRom(half), std::ios::binary);
        out << in.rdbuf();
    }
    // The stream is closed as the function returns, so the whole image is on disk before a caller
    // opens it.
    return path;
}


// A damaged payload: the byte at `offset` replaced, the whole cut to `length` bytes.
struct Refusal {
    const char* name;
    size_t offset;
    uint8_t value;
    size_t length;
};

// Each damaged form of `bytes` is refused by a chip of the role, which stays as it was.
template <typename Via>
void expectRefused(const std::vector<uint8_t>& bytes, int32_t role, const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
        Via target;
        target.attach(nullptr, role);
        // This makes the target differ from a fresh chip, so that a refused load that resets it
        // would show in the comparison as well.
        target.writeRegister(3, 0x0F);
        const std::vector<uint8_t> before = payloadOf(target);
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(r.length));
        // The length is applied first; an offset past the cut changes nothing.
        if (r.offset < damaged.size()) damaged[r.offset] = r.value;
        EXPECT_FALSE(loadPayload(target, damaged)) << r.name;
        EXPECT_EQ(payloadOf(target), before) << r.name;
    }
}

// From every start in a run of timer set-ups, the quiet stretch a chip names counts exactly as the same
// number of single ticks and raises no flag: what lets a drive finish quiet instructions in one step.
template <typename Via>
void expectQuietStretchesExact(const std::vector<std::pair<const char*, uint8_t>>& setups) {
    for (const auto& [name, acr] : setups) {
        Via stepped;
        // The 1571 chip starts timer 1 from register 4, here 40, and reloads it from the latch in
        // register 6, here 7, so its first run and its later runs have different lengths. Timer 2
        // starts at 25 and so expires at a different point.
        stepped.writeRegister(11, acr);
        stepped.writeRegister(4, 40);
        stepped.writeRegister(6, 7);
        stepped.writeRegister(5, 0);
        stepped.writeRegister(8, 25);
        stepped.writeRegister(9, 0);
        for (int start = 0; start < 3000; ++start) {
            const uint32_t quiet = stepped.quietCycles();
            // A stretch of 0 has nothing to skip, and the upper bound keeps the loop of single
            // ticks short when a chip reports a very long one.
            if (quiet > 0 && quiet < 100000) {
                // Both ways run on copies, so the chip itself moves on by a single tick and the
                // next start is one cycle later.
                Via skipped = stepped;
                Via reference = stepped;
                skipped.skipQuiet(quiet);
                for (uint32_t i = 0; i < quiet; ++i) reference.tick(1);
                ASSERT_EQ(payloadOf(skipped), payloadOf(reference)) << name << " start " << start;
                // The flags must equal those from before the stretch: a quiet stretch ends before
                // a timer raises its flag.
                ASSERT_EQ(skipped.registers[13], stepped.registers[13]) << name << " start " << start;
            }
            stepped.tick(1);
            // Acknowledging the flags now and then lets later stretches start with flags down as
            // well as up.
            if (start % 97 == 0) stepped.writeRegister(13, 0x7F);
        }
    }
}

// The ticks (counted from 1 after the high-byte write) at which timer 1 raises IFR bit 6, the flag
// acknowledged through IFR each time, within `ticks` ticks of 1 cycle.
template <typename Via>
std::vector<uint32_t> timer1Flags(Via& via, uint32_t ticks) {
    std::vector<uint32_t> flags;
    for (uint32_t t = 1; t <= ticks; ++t) {
        via.tick(1);
        if (via.registers[13] & 0x40) {
            flags.push_back(t);
            // Without this the flag would stay set and every later tick would be listed.
            via.writeRegister(13, 0x40);
        }
    }
    return flags;
}

// Eight CLK releases on the serial VIA carrying `value` least significant bit first on DATA.
void clockInByte(D1541VIA& via, uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) {
        // A released line is a 1, so DATA is asserted for a 0 bit. 0xA5 sends 1, 0, 1, 0, 0, 1, 0,
        // 1.
        const bool dataAsserted = ((value >> bit) & 1) == 0;
        // CLK is asserted first with DATA already in place; the byte is taken on the release in
        // the next call, so DATA must be the same in both.
        via.setBusInputs(false, true, dataAsserted);
        via.setBusInputs(false, false, dataAsserted);
    }
}

// ---- 1541 VIA ----

TEST(EarlyD1541VIA, Timer1FlagsEachTimeItReachesZero) {
    struct Case {
        const char* name;
        uint8_t acr;
        uint32_t ticks;
        std::vector<uint32_t> flags;
    };
    // With 3 in the latch the first tick only takes the write and three more count to 0, hence 4.
    // A one-shot timer then goes on through the wrap, 4 + 65536 = 65540, and 70000 ticks are
    // enough to see that but not a third flag.
    const Case cases[] = {
        {"one-shot: tick 4, then after a full 65536-cycle wrap", 0x00, 70000, {4, 65540}},
        {"free run: tick 4, then every 4 (reload tick + 3)", 0x40, 17, {4, 8, 12, 16}},
    };
    for (const Case& c : cases) {
        D1541VIA via;
        via.writeRegister(11, c.acr);
        via.writeRegister(4, 3);
        via.writeRegister(5, 0);
        EXPECT_EQ(timer1Flags(via, c.ticks), c.flags) << c.name;
    }
}

TEST(EarlyD1541VIA, Timer1CountsFromTheTickAfterItsHighByte) {
    D1541VIA via;
    via.writeRegister(4, 3);
    via.writeRegister(5, 0);
    const uint8_t expected[] = {3, 2, 1, 0};
    for (uint8_t low : expected) {
        EXPECT_EQ(via.registers[13] & 0x40, 0);
        via.tick(1);
        // The array is read directly because readRegister(4) would acknowledge the timer, which is
        // what the end of this test checks.
        EXPECT_EQ(via.registers[4], low);
    }
    EXPECT_NE(via.registers[13] & 0x40, 0) << "tick 4 flags";
    via.tick(1);
    EXPECT_EQ(via.registers[4], 0xFF);
    EXPECT_EQ(via.registers[5], 0xFF) << "the high byte follows the counter through the wrap";
    via.readRegister(4);
    EXPECT_EQ(via.registers[13] & 0x40, 0) << "reading T1C-L acknowledges timer 1";
}

TEST(EarlyD1541VIA, Timer2FlagsOnceUntilItsHighByteIsWritten) {
    D1541VIA counting;
    counting.writeRegister(11, 0x20);  // pulse counting: no pulses arrive
    counting.writeRegister(8, 2);
    counting.writeRegister(9, 0);
    counting.tick(1000);
    EXPECT_EQ(counting.registers[8], 2);
    EXPECT_EQ(counting.registers[13] & 0x20, 0);

    D1541VIA via;
    via.writeRegister(8, 2);
    via.writeRegister(9, 0);
    via.tick(2);
    EXPECT_EQ(via.registers[13] & 0x20, 0);
    via.tick(1);
    EXPECT_NE(via.registers[13] & 0x20, 0) << "tick 3: the write delay, then 2 counts";
    via.readRegister(8);
    EXPECT_EQ(via.registers[13] & 0x20, 0) << "reading T2C-L acknowledges timer 2";
    // 70000 ticks take the counter through its 65536-cycle wrap and past zero again without a new
    // flag.
    via.tick(70000);
    EXPECT_EQ(via.registers[13] & 0x20, 0) << "no second flag after the wrap";
    // The high-byte write arms the timer again and reloads it; the low byte 2 written earlier
    // still stands as its latch, so three ticks are enough.
    via.writeRegister(9, 0);
    via.tick(3);
    EXPECT_NE(via.registers[13] & 0x20, 0);
}

TEST(EarlyD1541VIA, InterruptRegisters) {
    D1541VIA via;
    via.writeRegister(14, 0xFF);
    EXPECT_EQ(via.readRegister(14), 0x7F) << "IER reads with bit 7 clear";
    via.raiseIfr(0x40);
    EXPECT_EQ(via.readRegister(13), 0xC0);
    EXPECT_TRUE(via.irqActive());
    // With bit 7 clear the write disables the named bits, here bit 6. The flag itself stays in
    // IFR, but the summary bit falls.
    via.writeRegister(14, 0x40);
    EXPECT_EQ(via.registers[13], 0x40) << "disabling recomputes the summary bit";
    EXPECT_FALSE(via.irqActive());
    // 16 lies past the last register: reading it gives 0xFF.
    EXPECT_EQ(via.readRegister(16), 0xFF);
    via.writeRegister(16, 0x12);  // nothing there
    EXPECT_EQ(via.readRegister(2), 0);
}

// Port A accesses acknowledge CA1, and CA2 unless PCR makes it an independent input; register 15
// acknowledges on a write like register 1, not on a read.
TEST(EarlyD1541VIA, PortAAcknowledgesCa1AndCa2) {
    struct Case {
        bool write;
        uint8_t reg;
        uint8_t pcr;
        uint8_t left;
    };
    // The last column is what remains of the two flags, CA1 in bit 1 and CA2 in bit 0. With PCR
    // 0x02 an access clears CA1 and leaves 0x01; the read of register 15 leaves both, 0x03.
    const Case cases[] = {
        {true, 1, 0x00, 0x00}, {true, 15, 0x00, 0x00}, {true, 15, 0x02, 0x01},
        {false, 1, 0x00, 0x00}, {false, 1, 0x02, 0x01}, {false, 15, 0x00, 0x03},
    };
    for (const Case& c : cases) {
        D1541VIA via;
        via.writeRegister(12, c.pcr);
        via.raiseIfr(0x03);
        if (c.write)
            via.writeRegister(c.reg, 0x55);
        else
            via.readRegister(c.reg);
        EXPECT_EQ(via.registers[13] & 0x03, c.left) << (c.write ? "write " : "read ") << int(c.reg) << " pcr " << int(c.pcr);
    }
}

TEST(EarlyD1541VIA, CA1FollowsAtnOnlyAfterTheFirstReport) {
    // PCR bit 0 picks the active edge of CA1: 0 flags the release of ATN, 1 its assertion.
    for (uint8_t pcr : {0x00, 0x01}) {
        D1541VIA via;
        via.attach(nullptr, 1);
        via.writeRegister(12, pcr);
        via.setBusInputs(true, false, false);
        EXPECT_EQ(via.registers[13] & 0x02, 0) << "the first report only records the lines";
        EXPECT_EQ(via.readRegister(0) & 0x80, 0x80);
        via.setBusInputs(false, false, false);
        EXPECT_EQ((via.registers[13] & 0x02) != 0, pcr == 0) << "ATN released, pcr " << int(pcr);
        // The flag is cleared between the two edges, so the second check cannot see what the first
        // edge left behind.
        via.writeRegister(13, 0x02);
        via.setBusInputs(true, false, false);
        EXPECT_EQ((via.registers[13] & 0x02) != 0, pcr == 1) << "ATN asserted, pcr " << int(pcr);
    }
}

TEST(EarlyD1541VIA, ShiftRegisterTakesDataOnClkReleasesInShiftInModes) {
    for (uint8_t mode = 0; mode < 8; ++mode) {
        D1541VIA via;
        via.attach(nullptr, 1);
        // The first report of the lines only records them. Giving it here with everything released
        // makes the CLK changes that follow count as edges.
        via.setBusInputs(false, false, false);
        // The shift mode sits in ACR bits 2 to 4, so modes 1 to 3 are 0x04, 0x08 and 0x0C. In
        // these the eighth release completes the byte and raises IFR bit 2.
        via.writeRegister(11, uint8_t(mode << 2));
        clockInByte(via, 0xA5);
        const bool shifting = mode >= 1 && mode <= 3;
        EXPECT_EQ(via.registers[10], shifting ? 0xA5 : 0x00) << "mode " << int(mode);
        EXPECT_EQ((via.registers[13] & 0x04) != 0, shifting) << "mode " << int(mode);
    }
}

struct Wired1541 {
    explicit Wired1541(int device) : drive(device, testRom("lo"), testRom("hi")) {}
    D1541 drive;
    D1541VIA& serial() { return drive.serialVia(); }
    D1541VIA& disk() { return drive.diskVia(); }
};

TEST(EarlyD1541VIA, DeviceJumpersOnPortB) {
    const struct {
        int device;
        uint8_t bits;
    } cases[] = {{8, 0x00}, {9, 0x20}, {10, 0x40}, {11, 0x60}, {12, 0x00}};
    for (const auto& c : cases) {
        Wired1541 wired(c.device);
        wired.serial().writeRegister(2, 0x1A);
        EXPECT_EQ(wired.serial().readRegister(0) & 0x60, c.bits) << c.device;
        // 0x7A also makes bits 5 and 6 outputs, and the port then returns the output register
        // instead of the jumpers.
        wired.serial().writeRegister(2, 0x7A);
        wired.serial().writeRegister(0, 0x40);
        EXPECT_EQ(wired.serial().readRegister(0) & 0x60, 0x40) << "outputs read back ORB, device " << c.device;
    }
}

TEST(EarlyD1541VIA, AtnAcknowledgePullsDataUntilPb4IsSet) {
    Wired1541 wired(8);
    D1541VIA& via = wired.serial();
    via.writeRegister(2, 0x1A);
    via.writeRegister(0, 0x00);  // acknowledge armed: PB4 an output driven low
    // This first report records ATN as released, so that the next one is a change from released to
    // asserted.
    via.setBusInputs(false, false, false);
    EXPECT_FALSE(wired.drive.dataOut);
    via.setBusInputs(true, false, false);
    EXPECT_TRUE(wired.drive.dataOut) << "ATN asserted: DATA pulled";
    via.writeRegister(0, 0x10);
    EXPECT_FALSE(wired.drive.dataOut) << "PB4 set: the acknowledge lets go";
    EXPECT_TRUE(via.ackDisabled);
    // ATN is still asserted here. On the 1571 chip the same write pulls DATA again; this chip has
    // recorded in ackDisabled that PB4 ended the acknowledge.
    via.writeRegister(0, 0x00);
    EXPECT_FALSE(wired.drive.dataOut) << "the pull was dropped, not held back";
}

TEST(EarlyD1541VIA, SyncAfterAByteKeepsTheLatchAndDropsByteReady) {
    Wired1541 wired(8);
    D1541VIA& via = wired.disk();
    // A byte off the disk is latched, marks byte ready and raises the CA1 flag. VIA 1 sees byte
    // ready on PA7 inverted, as 0.
    via.onDiskByte(0x5A, false);
    EXPECT_TRUE(via.byteReady);
    EXPECT_NE(via.registers[13] & 0x02, 0);
    EXPECT_EQ(wired.serial().readRegister(1) & 0x80, 0x00) << "VIA 1 PA7 shows the byte";
    // The second argument marks a sync. The 0xFF that comes with it is not latched, and both byte
    // ready and the CA1 flag are withdrawn.
    via.onDiskByte(0xFF, true);
    EXPECT_EQ(via.diskLatch, 0x5A);
    EXPECT_FALSE(via.byteReady);
    EXPECT_EQ(via.registers[13] & 0x02, 0);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00) << "PB7 is 0 over a sync";
    via.onDiskByte(0x33, false);
    EXPECT_EQ(via.readRegister(1), 0x33);
    EXPECT_FALSE(via.byteReady) << "taking the byte clears byte ready";
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80);
}

// The bytes the processor takes from VIA 2, when the last ten are a sector header, set the track and
// sector the drive shows; a header with a bad checksum changes nothing.
TEST(EarlyD1541VIA, TakenHeaderBytesSetTheShownTrackAndSector) {
    const auto header = [](uint8_t track, uint8_t sector, uint8_t damage) {
        // The checksum is the XOR of sector, track and the two ID bytes: for track 21 ($15) and
        // sector 7 it is $07 ^ $15 ^ $41 ^ $42 = $11. A damage value other than 0 flips bits in
        // it. The eight bytes form two groups of four, and GCR turns each group into five, which
        // gives the ten bytes of a header.
        const uint8_t plain[8] = {0x08, uint8_t((sector ^ track ^ 0x41 ^ 0x42) ^ damage), sector, track, 0x42, 0x41, 0x0F, 0x0F};
        std::vector<uint8_t> gcr(10);
        GCRCodec::encodeGroup(plain, gcr.data());
        GCRCodec::encodeGroup(plain + 4, gcr.data() + 5);
        return gcr;
    };
    Wired1541 wired(8);
    D1541VIA& via = wired.disk();
    const auto take = [&via](const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            via.onDiskByte(b, false);
            // The read is what takes the byte; bytes that merely pass under the head are not
            // looked at for a header.
            via.readRegister(1);
        }
    };
    take(header(21, 7, 0));
    EXPECT_EQ(wired.drive.track(), 21);
    EXPECT_EQ(wired.drive.sector(), 7);
    take(header(3, 2, 0x10));
    EXPECT_EQ(wired.drive.track(), 21);
    EXPECT_EQ(wired.drive.sector(), 7);
}

TEST(EarlyD1541VIA, DiskPortViewAndWriteMode) {
    Wired1541 wired(8);
    D1541VIA& via = wired.disk();
    via.writeRegister(2, 0x6F);
    // 0x6C is 0110 1100: bits 2 and 3 switch on motor and lamp, bits 5 and 6 hold 3, and bits 0
    // and 1 hold 0. The zone also reaches the surface as its density and forms the top byte of
    // portView().
    via.writeRegister(0, 0x6C);  // motor, lamp, zone 3, phase 0
    EXPECT_EQ(via.portView(), 0x03010101u);
    EXPECT_TRUE(wired.drive.isMotorOn());
    EXPECT_EQ(wired.drive.surface().density, 3);
    EXPECT_EQ(wired.serial().portView(), 0u);
    via.writeRegister(3, 0xFF);
    // 0xCE and 0xEE differ in bit 5 alone. Port A stays an output throughout, so the change back
    // to reading comes from PCR.
    via.writeRegister(12, 0xCE);
    EXPECT_TRUE(wired.drive.surface().writeMode);
    via.writeRegister(12, 0xEE);
    EXPECT_FALSE(wired.drive.surface().writeMode);
}

TEST(EarlyD1541VIA, PayloadIs63BytesAndLoadsWholeOrNotAtAll) {
    D1541VIA source;
    // The chip is given a running timer, an enabled interrupt and a latched disk byte, so the
    // payload carries more than reset values. 0xC2 enables timer 1 and CA1, and the disk byte
    // raises CA1, which is why the loaded copy reports an active interrupt.
    source.attach(nullptr, 2);
    source.writeRegister(11, 0x40);
    source.writeRegister(4, 0x34);
    source.writeRegister(5, 0x12);
    source.tick(5);
    source.writeRegister(14, 0xC2);
    source.onDiskByte(0x9C, false);
    const std::vector<uint8_t> bytes = payloadOf(source);
    ASSERT_EQ(bytes.size(), D1541VIA::kPayloadSize);
    ASSERT_EQ(bytes.size(), 63u);

    D1541VIA copy;
    copy.attach(nullptr, 2);
    ASSERT_TRUE(loadPayload(copy, bytes));
    EXPECT_EQ(payloadOf(copy), bytes);
    EXPECT_TRUE(copy.irqActive());

    // Each row spoils one thing: the version at offset 0, the role at offset 4, the shift count at
    // offset 49, or the length by one byte.
    expectRefused<D1541VIA>(bytes, 2,
                            {{"version 2", 0, 2, 63}, {"the other role", 4, 1, 63}, {"shift count 8", 49, 8, 63},
                             {"cut short", 0, 1, 62}});
}

TEST(EarlyD1541VIA, QuietStretchesCountLikeSingleTicks) {
    expectQuietStretchesExact<D1541VIA>({{"one-shot", 0x00}, {"free run", 0x40}, {"timer 2 counting pulses", 0x20}});
}

// ---- 1571 VIA ----

TEST(EarlyD1571VIA, QuietStretchesCountLikeSingleTicks) {
    // There is no row with ACR 0x20 here because this chip's timer 2 counts in that mode too, as a
    // later test shows.
    expectQuietStretchesExact<D1571VIA>({{"one-shot", 0x00}, {"free run", 0x40}});
}

TEST(EarlyD1571VIA, Timer1RunsFromItsCounterBytes) {
    struct Case {
        const char* name;
        uint8_t acr;
        std::vector<uint32_t> flags;
    };
    // This chip loses no tick after the high-byte write, so a count of 3 flags at tick 3, not 4.
    // In free run the reload takes no extra tick either and the period is 3.
    const Case cases[] = {
        {"one-shot: tick 3, then stopped", 0x00, {3}},
        {"free run: every 3 ticks", 0x40, {3, 6, 9, 12}},
    };
    for (const Case& c : cases) {
        D1571VIA via;
        via.writeRegister(11, c.acr);
        via.writeRegister(4, 3);
        via.writeRegister(6, 3);
        via.writeRegister(7, 0);
        via.writeRegister(5, 0);
        EXPECT_EQ(timer1Flags(via, 12), c.flags) << c.name;
    }
    D1571VIA stopped;
    stopped.writeRegister(4, 3);
    stopped.writeRegister(5, 0);
    // The count runs out long before this ends. Once the flag is cleared, another 70000 ticks
    // would show a flag if the counter wrapped as it does on the 1541 chip.
    stopped.tick(200000);
    stopped.writeRegister(13, 0x40);
    stopped.tick(70000);
    EXPECT_EQ(stopped.registers[13] & 0x40, 0) << "a one-shot timer stays at 0";
    stopped.writeRegister(5, 0);
    EXPECT_TRUE(timer1Flags(stopped, 5).empty()) << "restarted from T1C-L, which the count left at 0";
    // Both bytes have to be written for a new run, because counting has changed the low one.
    stopped.writeRegister(4, 3);
    stopped.writeRegister(5, 0);
    EXPECT_EQ(timer1Flags(stopped, 5), std::vector<uint32_t>{3});
}

TEST(EarlyD1571VIA, Register5LoadsFromTheCounterLowByteNotTheLatch) {
    D1571VIA via;
    via.writeRegister(6, 0x34);
    via.writeRegister(7, 0x12);
    via.writeRegister(4, 0x56);
    via.writeRegister(5, 0x07);
    EXPECT_EQ(via.t1Counter, 0x0756);
    EXPECT_EQ(via.t1Latch, 0x1234);
    // 0x0756 ticks take the counter exactly to 0. The high byte came from the value written to
    // register 5 and the low byte 0x56 from register 4, not 0x34 from the latch.
    via.tick(0x0756);
    EXPECT_NE(via.registers[13] & 0x40, 0);
    EXPECT_EQ(via.readRegister(4), 0x00);
    EXPECT_NE(via.registers[13] & 0x40, 0) << "T1C-L does not acknowledge";
    via.readRegister(5);
    EXPECT_EQ(via.registers[13] & 0x40, 0) << "T1C-H does";
}

TEST(EarlyD1571VIA, FreeRunReloadShowsZeroUntilTheNextCount) {
    D1571VIA via;
    via.writeRegister(11, 0x40);
    via.writeRegister(6, 5);
    via.writeRegister(4, 2);
    via.writeRegister(5, 0);
    // Two ticks bring the counter to 0 and it is reloaded with 5 at once. Register 4 shows the 0
    // that was reached until the next count, which makes it 4.
    via.tick(2);
    EXPECT_EQ(via.t1Counter, 5);
    EXPECT_EQ(via.registers[4], 0);
    via.tick(1);
    EXPECT_EQ(via.registers[4], 4);
}

TEST(EarlyD1571VIA, Timer2FlagsOnceAndStops) {
    D1571VIA via;
    via.writeRegister(11, 0x20);  // counts anyway
    via.writeRegister(8, 4);
    via.writeRegister(9, 0);
    // Four counts take four ticks, with no delay after the write as there is on the 1541 chip.
    via.tick(3);
    EXPECT_EQ(via.registers[13] & 0x20, 0);
    via.tick(1);
    EXPECT_NE(via.registers[13] & 0x20, 0);
    EXPECT_FALSE(via.t2Running);
    via.readRegister(8);
    via.readRegister(9);
    EXPECT_NE(via.registers[13] & 0x20, 0) << "timer 2 reads acknowledge nothing";
    via.writeRegister(13, 0x20);
    via.tick(100000);
    EXPECT_EQ(via.registers[13] & 0x20, 0);
    EXPECT_EQ(via.t2Counter, 0);
}

TEST(EarlyD1571VIA, IerWritesLeaveTheSummaryBitAlone) {
    D1571VIA via;
    via.writeRegister(14, 0xC0);
    via.raiseIfr(0x40);
    EXPECT_EQ(via.registers[13], 0xC0);
    // This disables bit 6. The stored register keeps its old summary bit, but irqActive() and a
    // read of IFR work it out from the flags and enables as they now are.
    via.writeRegister(14, 0x40);
    EXPECT_EQ(via.registers[13], 0xC0) << "until something recomputes it";
    EXPECT_FALSE(via.irqActive());
    EXPECT_EQ(via.readRegister(14), 0x00);
    EXPECT_EQ(via.readRegister(13), 0x40);
}

TEST(EarlyD1571VIA, AccessesThatLeaveIfrAlone) {
    struct Case {
        const char* name;
        bool write;
        uint8_t reg;
    };
    // Raising 0x7F sets the seven flags, so a cleared one would show. The 1541 chip does
    // acknowledge its timers on reads of registers 4 and 8.
    const Case cases[] = {{"read port B", false, 0}, {"write port B", true, 0}, {"write T1L-H", true, 7},
                          {"write SR", true, 10},    {"read T1C-L", false, 4},  {"read T2C-L", false, 8},
                          {"read reg 15", false, 15}};
    for (const Case& c : cases) {
        D1571VIA via;
        via.raiseIfr(0x7F);
        if (c.write)
            via.writeRegister(c.reg, 0x11);
        else
            via.readRegister(c.reg);
        EXPECT_EQ(via.registers[13] & 0x7F, 0x7F) << c.name;
    }
    D1571VIA portA;
    portA.raiseIfr(0x7F);
    portA.readRegister(1);
    // $7F becomes $7D: bit 1 goes and CA2 in bit 0 stays, even with PCR 0, where the 1541 chip
    // would clear both.
    EXPECT_EQ(portA.registers[13] & 0x7F, 0x7D) << "reading port A acknowledges CA1 only";
}

struct Wired1571 {
    Wired1571() : drive(8, joinedRom(dir)) {}
    // The directory must be declared before the drive: members are initialised in this order, and
    // the drive's constructor needs the ROM file written there.
    ScratchDir dir;
    D1571 drive;
    D1571VIA& serial() { return drive.serialVia(); }
    D1571VIA& disk() { return drive.diskVia(); }
};

TEST(EarlyD1571VIA, FastSerialShiftInOnClkReleases) {
    // 0x04 is shift mode 1 and 0x0C is mode 3. This chip shifts in only the first of the two,
    // while the 1541 chip takes both.
    for (uint8_t acr : {0x0C, 0x04}) {
        Wired1571 wired;
        IECBUS bus;
        bus.attach(8, &wired.drive);
        wired.serial().writeRegister(11, acr);
        // 0x96 with its bits reversed would be 0x69, so the result also proves that the least
        // significant bit comes first.
        const uint8_t value = 0x96;
        for (int bit = 0; bit < 8; ++bit) {
            // DATA is set before CLK goes low and is held until CLK rises, because the bit is
            // taken on that rise.
            bus.setC64Data(((value >> bit) & 1) ? 1 : 0);
            bus.setC64Clk(0);
            bus.setC64Clk(1);
        }
        EXPECT_EQ(wired.serial().registers[10], acr == 0x04 ? value : 0) << "ACR " << int(acr);
        EXPECT_EQ((wired.serial().registers[13] & 0x04) != 0, acr == 0x04) << "ACR " << int(acr);
        bus.detach(8);
    }
}

TEST(EarlyD1571VIA, AtnPullsDataWhilePb4IsALowOutput) {
    Wired1571 wired;
    D1571VIA& via = wired.serial();
    via.writeRegister(2, 0x1A);
    via.writeRegister(0, 0x00);
    EXPECT_FALSE(wired.drive.dataOut);
    // The pull is worked out from the current ATN level and PB4, with no memory of earlier states,
    // so setting and clearing PB4 switches it off and on again.
    via.setBusInputs(true, false, false);
    EXPECT_TRUE(wired.drive.dataOut);
    via.writeRegister(0, 0x10);
    EXPECT_FALSE(wired.drive.dataOut);
    via.writeRegister(0, 0x00);
    EXPECT_TRUE(wired.drive.dataOut) << "no latch: the pull follows PB4 while ATN is asserted";
    via.setBusInputs(false, false, false);
    EXPECT_FALSE(wired.drive.dataOut);
}

TEST(EarlyD1571VIA, PortAOfTheSerialVia) {
    Wired1571 wired;
    D1571VIA& via = wired.serial();
    // 0x99 is 1001 1001: bits 0, 3, 4 and 7 are set and the other four read 0. DDRA is still 0, so
    // the whole value comes from the inputs.
    EXPECT_EQ(via.readRegister(1), 0x99) << "track not 0, inputs 3/4 high, not ready, pins 0";
    // Bit 7 is the ready line; with a disk in the drive it is VIA 2's byte ready.
    const std::string disk = wired.dir.file("blank.d64");
    // 174848 bytes is the size of a plain 35-track D64 image, 683 sectors of 256 bytes.
    std::ofstream(disk, std::ios::binary).write(std::string(174848, '\0').data(), 174848);
    ASSERT_TRUE(wired.drive.loadDisk(disk));
    wired.disk().signalByteReady();
    EXPECT_EQ(via.readRegister(15) & 0x80, 0x00);
    EXPECT_NE(wired.disk().registers[13] & 0x02, 0);
    // Bits 1 and 5 become outputs and are then set, which switches on the 2 MHz clock and the fast
    // serial output together. Writing 0 through register 15 reaches the port just as register 1
    // does.
    via.writeRegister(3, 0x22);
    via.writeRegister(1, 0x22);
    EXPECT_TRUE(wired.drive.twoMhz);
    EXPECT_TRUE(wired.drive.fastSerialOut);
    via.writeRegister(15, 0x00);
    EXPECT_FALSE(wired.drive.twoMhz);
    EXPECT_EQ(via.registers[15], 0x00);
    EXPECT_EQ(via.readRegister(1) & 0x22, 0x00);
}

TEST(EarlyD1571VIA, DiskLatchOnPortA) {
    Wired1571 wired;
    D1571VIA& via = wired.disk();
    via.onDiskByte(0xA7, false);
    EXPECT_EQ(via.readRegister(15), 0xA7);
    EXPECT_TRUE(via.byteReady) << "register 15 leaves byte ready";
    EXPECT_EQ(via.readRegister(1), 0xA7);
    EXPECT_FALSE(via.byteReady);
    EXPECT_EQ(via.registers[13] & 0x02, 0);
    // The sync leaves the latch alone, so the 0xA7 from before can still be read afterwards.
    via.onDiskByte(0xFF, true);
    EXPECT_EQ(via.readRegister(0) & 0x80, 0);
    EXPECT_EQ(via.readRegister(10), 0xA7) << "the shift register's address reads the latch";
}

TEST(EarlyD1571VIA, PayloadIs40BytesAndLoadsWholeOrNotAtAll) {
    // The values leave the chip in the middle of its work: timer 1 starts at $0107 = 263 and
    // stands at 213 after 50 ticks. IER 0x84 enables bit 2 and the raised 0x04 matches it, so the
    // copy must report an interrupt.
    D1571VIA source;
    source.attach(nullptr, 1);
    source.writeRegister(11, 0x44);
    source.writeRegister(6, 9);
    source.writeRegister(4, 7);
    source.writeRegister(5, 1);
    source.writeRegister(8, 3);
    source.writeRegister(9, 2);
    source.tick(50);
    source.writeRegister(15, 0x5C);
    source.writeRegister(14, 0x84);
    source.raiseIfr(0x04);
    const std::vector<uint8_t> bytes = payloadOf(source);
    ASSERT_EQ(bytes.size(), D1571VIA::kPayloadSize);
    ASSERT_EQ(bytes.size(), 40u);

    D1571VIA copy;
    copy.attach(nullptr, 1);
    ASSERT_TRUE(loadPayload(copy, bytes));
    EXPECT_EQ(payloadOf(copy), bytes);
    EXPECT_EQ(copy.t1Counter, source.t1Counter);
    EXPECT_TRUE(copy.irqActive());

    // The rows match those of the 1541 chip, but the payload is 40 bytes and holds its shift count
    // at offset 34.
    expectRefused<D1571VIA>(bytes, 1,
                            {{"version 2", 0, 2, 40}, {"the other role", 4, 2, 40}, {"shift count 8", 34, 8, 40},
                             {"cut short", 0, 1, 39}});
}

// ---- The drives around them ----

// A reset hands VIA 1 the bus's lines as a record only; a resynchronisation feeds the drive's own
// stored levels without reading the bus.
TEST(EarlyDriveLines, ResetRecordsTheBusAndResyncUsesStoredLevels) {
    Wired1541 wired(8);
    IECBUS bus;
    bus.attach(8, &wired.drive);
    bus.setC64Atn(0);
    // ATN is asserted before the reset, so VIA 1 records an asserted line without an edge. That
    // record is what makes the released levels sent by syncBusLines() count as a change below.
    wired.drive.reset();
    D1541VIA& via = wired.serial();
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x80) << "ATN asserted on port B";
    EXPECT_EQ(via.registers[13] & 0x02, 0) << "no CA1 edge from the reset";
    EXPECT_FALSE(wired.drive.lineAtnLow) << "the drive itself stored nothing";
    wired.drive.syncBusLines();
    EXPECT_EQ(via.readRegister(0) & 0x80, 0x00) << "its stored levels (released) reach VIA 1";
    EXPECT_EQ(via.registers[13] & 0x02, 0x02) << "ATN release is CA1's active edge with PCR 0";
    bus.detach(8);
}

// A new disk clears the stored levels and leaves the interrupt line to the next drive cycle.
TEST(EarlyDriveLines, MountLeavesTheInterruptLineForTheNextCycle) {
    Wired1541 wired(8);
    wired.serial().writeRegister(14, 0x82);
    wired.serial().raiseIfr(0x02);
    wired.drive.updateIrq();
    // Clearing the flag in the VIA does not touch the processor's interrupt line, which follows
    // only when updateIrq() runs. The mount in between must leave that line as it was.
    wired.serial().writeRegister(13, 0x02);
    ASSERT_TRUE(wired.drive.loadDisk(TestData::path("media/testdisk.d64")));
    EXPECT_NE(wired.drive.cpu()->irqLine->sourceMask & D1541::kIrqSource, 0) << "not recomputed by the mount";
    wired.drive.updateIrq();
    EXPECT_EQ(wired.drive.cpu()->irqLine->sourceMask & D1541::kIrqSource, 0);
}

}  // namespace
