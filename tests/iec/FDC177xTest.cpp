/*
 * Exercises the FDC177x floppy controller on its own, with a mock host in place of a disk. The
 * tests write a command to register 0, tick cycles until DRQ or INTRQ shows, move data through
 * register 3 and then read the status, which also acknowledges INTRQ. Registers 1 and 2 hold the
 * track and sector and are set before the command that uses them. Later tests save and reload the
 * controller's state, and compare single ticks with long quiet stretches.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "iec/FDC177x.h"
#include "iec/FloppyControllerHost.h"
#include "tests/iec/PayloadSupport.h"

namespace {

// A disk of numbered sectors: each sector's bytes are (track, sector, index) mixed, unless written.
class MockHost : public FloppyControllerHost {
public:
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override {
        // The request is logged before the range check, so refused sectors appear in the log too.
        reads.emplace_back(track, sector);
        if (sector < firstSector || sector > lastSector) return false;
        // A written sector replaces the pattern from then on. Its vector has the length used for
        // the write, so a read must not ask for more than that.
        const auto stored = written.find({track, sector});
        for (uint16_t i = 0; i < length; ++i) {
            buffer[i] = stored != written.end() ? stored->second[i] : pattern(track, sector, i);
        }
        return true;
    }
    // Write protection is not checked here: a test that finds `written` empty on a protected disk
    // shows that the controller itself held the data back.
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override {
        if (sector < firstSector || sector > lastSector) return false;
        written[{track, sector}] = std::vector<uint8_t>(buffer, buffer + length);
        return true;
    }
    bool isWriteProtected() const override { return protectedDisk; }
    int currentSide() const override { return side; }

    // Adding the index's high byte keeps the two halves of a 512-byte sector apart, because 256 *
    // 3 is 0 modulo 256. Track 4, sector 7 gives 28 + 91 = 119 at index 0 and 120 at index 256;
    // without that term both would be 119.
    static uint8_t pattern(int track, unsigned sector, unsigned index) {
        return uint8_t(track * 7 + sector * 13 + index * 3 + (index >> 8));
    }

    // Both bounds are inclusive, so sectors 0 and 11 are the nearest ones refused.
    unsigned firstSector = 1;
    unsigned lastSector = 10;
    bool protectedDisk = false;
    int side = 0;
    std::vector<std::pair<int, unsigned>> reads;
    std::map<std::pair<int, unsigned>, std::vector<uint8_t>> written;
};

// A controller wired to its own mock disk. The sector length is set before the reset, and `host`
// is declared before `fdc` so that it outlives the controller holding its address.
struct Controller {
    explicit Controller(uint16_t length = 512) {
        fdc.sectorLength = length;
        fdc.reset();
        fdc.setHost(&host);
    }
    // Ticks until DRQ or INTRQ shows; answers the cycles taken (bounded, so a stuck chip fails).
    int waitForRequest(int limit = 5000) {
        // The tick comes before the check, so the answer is at least 1. A request still pending
        // from before would also answer 1, so callers clear DRQ or INTRQ first if they measure
        // timing.
        for (int cycles = 1; cycles <= limit; ++cycles) {
            fdc.tick(1);
            if (fdc.drqFlag() || fdc.intrqFlag()) return cycles;
        }
        return -1;
    }
    // Runs a restore, seek or step to its last cycle. INTRQ stays raised afterwards, since the
    // status is not read here.
    void runTypeOne(uint8_t command) {
        fdc.writeRegister(0, command);
        fdc.tick(FDC177x::kTypeOneCycles);
    }
    MockHost host;
    FDC177x fdc;
};

// The low nibble must not affect the type, so each high nibble is tried with three low ones. Type
// 3 is not one contiguous range: $D0-$DF, force interrupt, lies between $C0 and $E0.
TEST(FDC177x, CommandTypesByHighNibble) {
    const uint8_t types[16] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 4, 3, 3};
    for (int nibble = 0; nibble < 16; ++nibble) {
        for (int low : {0x0, 0x7, 0xF}) {
            EXPECT_EQ(FDC177x::commandType(uint8_t(nibble << 4 | low)), types[nibble]) << nibble;
        }
    }
}

TEST(FDC177x, CrcMatchesTheControllersChecksum) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    const Case cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x29B1},
        {{0xA1, 0xA1, 0xA1}, 0xCDB4},
        {{0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2}, 0xCA6F},
    };
    for (const Case& c : cases) EXPECT_EQ(FDC177x::crc16(c.bytes.data(), c.bytes.size()), c.crc);
    // A field followed by its own CRC (high byte first) checks to zero.
    std::vector<uint8_t> id = cases[2].bytes;
    // The order matters: only with the high byte appended first does the checksum run down to
    // zero.
    id.push_back(0xCA);
    id.push_back(0x6F);
    EXPECT_EQ(FDC177x::crc16(id.data(), id.size()), 0);
}

// Restore and Seek set the track register; a step reaches it only with the update flag (bit 4):
// $30-$3F, $50-$5F and $70-$7F count, $20-$2F, $40-$4F and $60-$6F leave it.
TEST(FDC177x, StepCommandsUpdateTheTrackRegisterOnlyWithTheUpdateFlag) {
    // One row is a starting state, an optional earlier command that sets the step direction, and
    // the command under test. The expected status has bit 2 set in just those rows whose track
    // register ends at 0, including the wrap from 255.
    struct Case {
        uint8_t startTrack;
        uint8_t dataRegister;
        uint8_t previous;  // 0xFF = none
        uint8_t command;
        uint8_t track;
        uint8_t status;
    };
    const Case cases[] = {
        {12, 0, 0xFF, 0x00, 0, 0x04},   // restore
        {12, 40, 0xFF, 0x10, 40, 0x00},  // seek
        {5, 0, 0xFF, 0x40, 5, 0x00},     // step in
        {5, 0, 0xFF, 0x50, 6, 0x00},     // step in, update flag
        {5, 0, 0xFF, 0x5F, 6, 0x00},     // step in, update flag, other bits
        {5, 0, 0xFF, 0x60, 5, 0x00},     // step out
        {5, 0, 0xFF, 0x70, 4, 0x00},     // step out, update flag
        {5, 0, 0xFF, 0x7B, 4, 0x00},     // step out, update flag, other bits
        {0, 0, 0xFF, 0x70, 0, 0x04},     // step out at track 0
        {255, 0, 0xFF, 0x50, 0, 0x04},   // step in wraps
        {1, 0, 0xFF, 0x70, 0, 0x04},     // step out reaches track 0
        {5, 0, 0xFF, 0x20, 5, 0x00},     // step without update
        {5, 0, 0xFF, 0x30, 6, 0x00},     // step after reset: inwards
        {5, 0, 0x70, 0x30, 3, 0x00},     // counted step after a counted step out (5 -> 4 -> 3)
        {5, 0, 0x60, 0x30, 4, 0x00},     // counted step after an uncounted step out (5 -> 5 -> 4)
        {5, 0, 0x50, 0x30, 7, 0x00},     // counted step after a counted step in (5 -> 6 -> 7)
        {5, 0, 0x40, 0x20, 5, 0x00},     // uncounted step after an uncounted step in
        {5, 9, 0x10, 0x30, 10, 0x00},    // counted step after a seek inwards (5 -> 9 -> 10)
        {5, 2, 0x10, 0x30, 1, 0x00},     // counted step after a seek outwards (5 -> 2 -> 1)
    };
    // A new controller for each row keeps the step direction of one row out of the next.
    for (const Case& c : cases) {
        Controller ctl;
        ctl.fdc.writeRegister(1, c.startTrack);
        ctl.fdc.writeRegister(3, c.dataRegister);
        if (c.previous != 0xFF) ctl.runTypeOne(c.previous);
        // Clears the INTRQ the earlier command left, so that the check one cycle before the end
        // speaks for the tested command alone.
        ctl.fdc.readRegister(0);
        ctl.fdc.writeRegister(0, c.command);
        EXPECT_EQ(ctl.fdc.readRegister(0) & FDC177x::kBusy, FDC177x::kBusy);
        // Stopping one cycle short and then ticking once pins the end of the command to an exact
        // cycle, not just to an upper bound.
        ctl.fdc.tick(FDC177x::kTypeOneCycles - 1);
        EXPECT_FALSE(ctl.fdc.intrqFlag());
        ctl.fdc.tick(1);
        EXPECT_TRUE(ctl.fdc.intrqFlag()) << std::hex << int(c.command);
        EXPECT_EQ(ctl.fdc.readRegister(1), c.track) << std::hex << int(c.command) << " from " << int(c.startTrack);
        EXPECT_EQ(ctl.fdc.readRegister(0), c.status) << std::hex << int(c.command);
        EXPECT_FALSE(ctl.fdc.intrqFlag()) << "reading the status clears INTRQ";
    }
}

// A command written while busy must not even replace the stored command byte, or the running step
// would be taken for another one.
TEST(FDC177x, BusyTakesOnlyForceInterrupt) {
    Controller ctl;
    ctl.fdc.writeRegister(1, 3);
    ctl.fdc.writeRegister(0, 0x40);
    for (uint8_t ignored : {0x00, 0x80, 0xA0, 0xC0, 0xE0, 0xF0}) {
        ctl.fdc.writeRegister(0, ignored);
        EXPECT_EQ(ctl.fdc.command, 0x40) << std::hex << int(ignored);
    }
    ctl.fdc.writeRegister(0, 0xD0);
    EXPECT_EQ(ctl.fdc.readRegister(0), 0) << "force interrupt ends the step";
    EXPECT_FALSE(ctl.fdc.intrqFlag()) << "$D0 raises no interrupt";
    // Had the cancelled step left its countdown running, INTRQ could still come up later; these
    // cycles give it the chance.
    ctl.fdc.tick(1000);
    EXPECT_FALSE(ctl.fdc.intrqFlag());
    // This one is sent to an idle chip, so force interrupt has to work with no command to end.
    ctl.fdc.writeRegister(0, 0xD8);
    EXPECT_TRUE(ctl.fdc.intrqFlag()) << "$D8 interrupts at once";
    EXPECT_EQ(ctl.fdc.readRegister(0), 0);
}

// Three delays are pinned: from the command to the first byte, from taking one byte to the next
// DRQ, and from the last byte to INTRQ. Register accesses take no ticks here, so each wait counts
// from the access before it.
TEST(FDC177x, ReadSectorDeliversEveryByteOnDrqWithTheControllersTiming) {
    Controller ctl(512);
    ctl.fdc.writeRegister(1, 4);
    ctl.fdc.writeRegister(2, 7);
    ctl.fdc.writeRegister(0, 0x80);
    EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kBusy);
    // A data read before the first DRQ must not use up a byte, or the whole sector would arrive
    // shifted by one.
    EXPECT_EQ(ctl.fdc.readRegister(3), 0) << "no DRQ, no byte taken";
    EXPECT_EQ(ctl.waitForRequest(), FDC177x::kSearchCycles);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(ctl.fdc.drqFlag()) << i;
        EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kBusy | FDC177x::kDrq);
        bytes.push_back(ctl.fdc.readRegister(3));
        EXPECT_FALSE(ctl.fdc.drqFlag());
        // No DRQ follows byte 511, so the last wait is left to the check after the loop, which
        // expects the end delay instead.
        if (i < 511) { EXPECT_EQ(ctl.waitForRequest(), FDC177x::kSectorByteCycles); }
    }
    EXPECT_EQ(ctl.waitForRequest(), FDC177x::kEndCycles);
    EXPECT_TRUE(ctl.fdc.intrqFlag());
    EXPECT_EQ(ctl.fdc.readRegister(0), 0);
    for (unsigned i = 0; i < 512; ++i) EXPECT_EQ(bytes[i], MockHost::pattern(4, 7, i)) << i;
    // The host is asked once for the whole sector, not once for each byte.
    EXPECT_EQ(ctl.host.reads, (std::vector<std::pair<int, unsigned>>{{4, 7}}));
}

TEST(FDC177x, SectorCommandsReportRecordNotFoundAndWriteProtect) {
    Controller ctl;
    // Sector 11 is one past the mock's last. The refusal shows at once, with no tick between the
    // command and INTRQ.
    ctl.fdc.writeRegister(2, 11);
    ctl.fdc.writeRegister(0, 0x80);
    EXPECT_TRUE(ctl.fdc.intrqFlag());
    EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kRecordNotFound);

    // With no host set, a read has to end like one for a missing sector.
    FDC177x hostless;
    hostless.reset();
    hostless.writeRegister(0, 0x80);
    EXPECT_EQ(hostless.readRegister(0), FDC177x::kRecordNotFound);

    // A protected disk takes the whole sector and then refuses it.
    ctl.host.protectedDisk = true;
    // Sector 3 exists, so write protection is the only reason left to refuse it.
    ctl.fdc.writeRegister(2, 3);
    ctl.fdc.writeRegister(0, 0xA0);
    for (int i = 0; i < 512; ++i) {
        ASSERT_GT(ctl.waitForRequest(), 0) << i;
        ASSERT_TRUE(ctl.fdc.drqFlag()) << i;
        ctl.fdc.writeRegister(3, uint8_t(i));
    }
    EXPECT_TRUE(ctl.fdc.intrqFlag());
    EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kWriteProtect);
    EXPECT_TRUE(ctl.host.written.empty());
}

// Unlike a read, a write has no end delay: the last data byte raises INTRQ in the same access.
TEST(FDC177x, WriteSectorHandsTheBytesToTheHost) {
    Controller ctl(256);
    ctl.fdc.writeRegister(1, 17);
    ctl.fdc.writeRegister(2, 2);
    ctl.fdc.writeRegister(0, 0xA0);
    EXPECT_EQ(ctl.waitForRequest(), FDC177x::kSearchCycles);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kBusy | FDC177x::kDrq);
        ctl.fdc.writeRegister(3, uint8_t(255 - i));
        if (i < 255) { EXPECT_EQ(ctl.waitForRequest(), FDC177x::kSectorByteCycles); }
    }
    EXPECT_TRUE(ctl.fdc.intrqFlag());
    EXPECT_EQ(ctl.fdc.readRegister(0), 0);
    // Counted before the lookup below, because the map's [] would insert an empty sector if none
    // had been written.
    ASSERT_EQ(ctl.host.written.count({17, 2}), 1u);
    const std::vector<uint8_t>& sector = ctl.host.written[{17, 2}];
    for (int i = 0; i < 256; ++i) EXPECT_EQ(sector[size_t(i)], uint8_t(255 - i));
    ctl.fdc.writeRegister(3, 0x99);
    EXPECT_EQ(ctl.fdc.readRegister(3), 0x99) << "outside a command the data register is plain storage";

    // The host's refusal only shows once the full sector has been handed over, so all 256 bytes
    // are sent before the status is read.
    ctl.fdc.writeRegister(2, 0);
    ctl.fdc.writeRegister(0, 0xA0);
    for (int i = 0; i < 256; ++i) {
        ctl.waitForRequest();
        ctl.fdc.writeRegister(3, 0);
    }
    EXPECT_EQ(ctl.fdc.readRegister(0), FDC177x::kRecordNotFound) << "the host refused sector 0";
}

// Runs one Read Address and collects its ID bytes. A timeout, or an INTRQ without DRQ, ends the
// loop early and gives a shorter vector, which callers detect by its size. The final status read
// clears INTRQ, so the next call starts with nothing pending.
std::vector<uint8_t> readAddress(Controller& ctl) {
    std::vector<uint8_t> id;
    ctl.fdc.writeRegister(0, 0xC0);
    while (id.size() < 6) {
        if (ctl.waitForRequest() < 0 || !ctl.fdc.drqFlag()) break;
        id.push_back(ctl.fdc.readRegister(3));
    }
    EXPECT_TRUE(ctl.fdc.intrqFlag());
    EXPECT_EQ(ctl.fdc.readRegister(0) & FDC177x::kBusy, 0);
    return id;
}

TEST(FDC177x, ReadAddressReportsTheIdsUnderTheHead) {
    Controller ctl(512);
    ctl.host.side = 1;
    ctl.fdc.writeRegister(1, 39);
    std::vector<int> sectors;
    // Eleven reads cover the ten sectors and the wrap back to the first.
    for (int i = 0; i < 11; ++i) {
        const std::vector<uint8_t> id = readAddress(ctl);
        ASSERT_EQ(id.size(), 6u);
        EXPECT_EQ(id[0], 39);
        EXPECT_EQ(id[1], 1);
        EXPECT_EQ(id[3], 2) << "512-byte sectors";
        // The CRC also covers the three $A1 bytes and the $FE mark, which the controller does not
        // deliver. They are put back in front, and a result of zero then proves the two CRC bytes
        // right.
        const uint8_t framed[10] = {0xA1, 0xA1, 0xA1, 0xFE, id[0], id[1], id[2], id[3], id[4], id[5]};
        EXPECT_EQ(FDC177x::crc16(framed, sizeof framed), 0);
        EXPECT_EQ(ctl.fdc.readRegister(2), 39) << "the ID's track goes into the sector register";
        sectors.push_back(id[2]);
    }
    EXPECT_EQ(sectors, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
    // The last ID read was sector 1, so the next would be 2 if the seek did not restart the
    // sequence.
    ctl.runTypeOne(0x10);
    EXPECT_EQ(readAddress(ctl)[2], 1) << "a seek starts again at the first sector";

    // The sector length decides both the first ID and the size code: 128 << 1 is 256 and 128 << 2
    // is 512. Sector 0 is reported although the mock would refuse to read it, so the IDs do not
    // depend on the host's range.
    Controller small(256);
    small.runTypeOne(0x00);
    const std::vector<uint8_t> id = readAddress(small);
    ASSERT_EQ(id.size(), 6u);
    EXPECT_EQ(id[2], 0);
    EXPECT_EQ(id[3], 1) << "256-byte sectors";
}

// A plain Step after a load keeps going the way the saved controller last went; a payload of the
// first version, which lacks the direction, steps inwards.
TEST(FDC177x, PayloadKeepsTheStepDirection) {
    Controller source;
    source.fdc.writeRegister(1, 20);
    // The counted step out leaves track 19 and the direction outwards; the plain step after the
    // load must therefore reach 18.
    source.runTypeOne(0x70);
    std::vector<uint8_t> bytes = payloadOf(source.fdc);
    Controller restored;
    ASSERT_TRUE(loadPayload(restored.fdc, bytes));
    restored.runTypeOne(0x30);
    EXPECT_EQ(restored.fdc.readRegister(1), 18);

    // The direction is the payload's last byte, so dropping it and setting version 1 makes the
    // older layout. From track 19 the default inward step gives 20.
    bytes.pop_back();
    bytes[0] = 1;
    Controller older;
    ASSERT_TRUE(loadPayload(older.fdc, bytes));
    older.runTypeOne(0x30);
    EXPECT_EQ(older.fdc.readRegister(1), 20);
}

TEST(FDC177x, PayloadResumesATransferAndDamagedPayloadsChangeNothing) {
    Controller source(512);
    source.fdc.writeRegister(1, 2);
    source.fdc.writeRegister(2, 5);
    source.fdc.writeRegister(0, 0x80);
    for (int i = 0; i < 100; ++i) {
        source.waitForRequest();
        source.fdc.readRegister(3);
    }
    // Moves the countdown on after byte 99 was taken, so the payload is saved inside a transfer
    // and not at the start of a command.
    source.fdc.tick(5);
    const std::vector<uint8_t> bytes = payloadOf(source.fdc);
    ASSERT_EQ(bytes.size(), 31u + 512u);

    // Begins with the other sector length, so the load has to bring in the saved 512 for the
    // transfer to finish.
    Controller restored(256);
    ASSERT_TRUE(loadPayload(restored.fdc, bytes));
    EXPECT_EQ(payloadOf(restored.fdc), bytes);
    for (unsigned i = 100; i < 512; ++i) {
        ASSERT_GT(restored.waitForRequest(), 0) << i;
        ASSERT_TRUE(restored.fdc.drqFlag()) << i;
        EXPECT_EQ(restored.fdc.readRegister(3), MockHost::pattern(2, 5, i)) << i;
    }
    restored.waitForRequest();
    EXPECT_EQ(restored.fdc.readRegister(0), 0);

    // Overwrites bytes in a copy and keeps its size; the offset plus the value's length must stay
    // inside the payload.
    auto patched = [&](size_t offset, std::vector<uint8_t> value) {
        std::vector<uint8_t> copy = bytes;
        std::copy(value.begin(), value.end(), copy.begin() + long(offset));
        return copy;
    };
    // Each entry breaks one field and leaves the rest valid. Multi-byte fields are little-endian:
    // 0x01, 0x04 is 1025, one over the limit, and 0xFF, 0x01 is 511 where 512 sector bytes follow.
    std::vector<std::vector<uint8_t>> damaged = {
        patched(0, {3}),                 // version
        patched(0, {0}),                 // version
        patched(bytes.size() - 1, {2}),  // step direction
        patched(10, {0, 0}),             // sector length 0
        patched(10, {0x01, 0x04}),       // sector length 1025
        patched(9, {5}),                 // command type
        patched(18, {0xFF, 0xFF, 0xFF, 0xFF}),  // negative countdown
        patched(22, {0x01, 0x04, 0, 0}),  // count above 1024
        patched(22, {0xFF, 0x01, 0, 0}),  // count differs from the vector
    };
    // Cuts at each length from 0 to 29 bytes; the line after it drops only the final direction
    // byte.
    for (size_t length = 0; length < 30; ++length) damaged.emplace_back(bytes.begin(), bytes.begin() + long(length));
    damaged.emplace_back(bytes.begin(), bytes.end() - 1);
    for (const std::vector<uint8_t>& payload : damaged) {
        // The target's length and track differ from the payload's, so a load that fails after
        // storing some fields would show in the comparison.
        Controller target(256);
        target.fdc.writeRegister(1, 33);
        const std::vector<uint8_t> before = payloadOf(target.fdc);
        EXPECT_FALSE(loadPayload(target.fdc, payload)) << payload.size() << " bytes";
        EXPECT_EQ(payloadOf(target.fdc), before);
    }
}

}  // namespace

namespace {

// The flags a processor can see: status, DRQ, INTRQ and the data a transfer offers.
struct VisibleState {
    uint8_t status, data;
    bool drq, intrq;
    // The defaulted comparison covers each member, so a field added to the struct is compared
    // without further changes.
    bool operator==(const VisibleState&) const = default;
};
// Reads the fields directly, because going through the registers would clear INTRQ or take a data
// byte and so change what is being compared.
VisibleState visibleOf(const FDC177x& fdc) { return {fdc.status, fdc.data, fdc.drq, fdc.intrq}; }

// The drives run a controller's cycles in one step while quietCycles() covers them: such a stretch
// must end no countdown and change nothing a processor sees, from any cycle of any command.
TEST(FDC177x, QuietStretchesChangeNothingTheProcessorSees) {
    struct Case {
        const char* name;
        uint8_t command;
    };
    const Case cases[] = {{"seek", 0x10}, {"step in", 0x40}, {"read sector", 0x80},
                          {"write sector", 0xA0}, {"read address", 0xC0}, {"force interrupt", 0xD0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller ctl;
        ctl.fdc.writeRegister(3, 20);
        ctl.fdc.writeRegister(2, 3);
        ctl.fdc.writeRegister(0, c.command);
        int quietCycles = 0;
        // The cycle bound turns a command that never ends into a failed check after the loop
        // instead of a hang.
        for (int cycle = 0; cycle < 40000 && (ctl.fdc.status & FDC177x::kBusy); ++cycle) {
            const uint32_t quiet = std::min<uint32_t>(ctl.fdc.quietCycles(), 100000);
            // Tries the shortest stretch, half and the full length: for 9 quiet cycles these are
            // 1, 4 and 9. With none quiet, the guard below skips all three.
            for (uint32_t length : {uint32_t(1), quiet / 2, quiet}) {
                if (length == 0 || length > quiet) continue;
                // The long tick runs on a copy, while the original goes on cycle by cycle so that
                // the check is repeated from the next cycle too.
                FDC177x skipped = ctl.fdc;
                skipped.tick(length);
                ASSERT_EQ(visibleOf(skipped), visibleOf(ctl.fdc)) << "cycle " << cycle << " length " << length;
            }
            // Counts the cycles at which a stretch could start, not the lengths of the stretches.
            quietCycles += quiet > 0 ? 1 : 0;
            // The processor serves each data request as a drive ROM does.
            if (ctl.fdc.drq) {
                // The mask leaves the command's top three bits, so $A0-$BF are given a byte and
                // the others have one taken.
                if ((c.command & 0xE0) == 0xA0) ctl.fdc.writeRegister(3, uint8_t(cycle));
                else ctl.fdc.readRegister(3);
            }
            ctl.fdc.tick(1);
        }
        EXPECT_FALSE(ctl.fdc.status & FDC177x::kBusy) << "the command ended";
        // Force interrupt is left out because it starts no operation that would have quiet cycles
        // to count.
        if (c.command != 0xD0) {
            EXPECT_GT(quietCycles, 100) << "most cycles of a command are quiet";
        }
    }
    // An idle controller is quiet for good.
    Controller idle;
    // The largest value stands for no limit, so a caller has to cap it, as the loop above does,
    // before using it as a tick count.
    EXPECT_EQ(idle.fdc.quietCycles(), UINT32_MAX);
}

}  // namespace
