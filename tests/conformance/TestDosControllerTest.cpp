// The test DOS's controller on a 1541 alone: jobs put into the drive's RAM as the DOS or drive code
// puts them, each job's result, what it leaves in the buffers, where it leaves the head, and what
// reaches the image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iec/D1541.h"
#include "iec/D64.h"
#include "iec/GCRCodec.h"
#include "iec/IECBUS.h"
#include "diagnostics/ScratchDir.h"

namespace {

// Bit 7 marks a code as still pending; the controller replaces it with a result below 0x80. The
// low bits carry the drive number, so `kRead | 1` asks for drive 1.
constexpr uint8_t kRead = 0x80, kWrite = 0x90, kVerify = 0xA0, kSeek = 0xB0, kBump = 0xC0, kJump = 0xD0,
                  kExecute = 0xE0;
constexpr uint8_t kOk = 0x01;

// A file that cannot be opened comes back as an empty vector, which `load` catches by its size
// check.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Blocks lie in track order, with as many per track as its zone has sectors. For 18/0 that is 17
// tracks of 21 sectors, 357 blocks, so offset 91392. Asking for sector 0 of the track after the
// last gives the size of the image.
size_t blockOffset(unsigned track, unsigned sector) {
    size_t blocks = 0;
    for (unsigned t = 1; t < track; ++t) blocks += D64::zoneSectors(t);
    return 256 * (blocks + sector);
}

// A D64 of `tracks` tracks whose every byte tells its block and place, with the ID "AX" in 18/0.
std::vector<uint8_t> patternedImage(unsigned tracks) {
    // Within a block the bytes step by 3 modulo 256, so each value occurs once; neighbouring
    // sectors start 29 apart. Track 1, sector 0 begins 7, 10, 13. A read shifted by a byte or
    // taken from the next sector therefore compares unequal.
    std::vector<uint8_t> image;
    for (unsigned t = 1; t <= tracks; ++t)
        for (unsigned s = 0; s < D64::zoneSectors(t); ++s)
            for (unsigned i = 0; i < 256; ++i) image.push_back(uint8_t(t * 7 + s * 29 + i * 3));
    image[blockOffset(18, 0) + 0xA2] = 'A';
    image[blockOffset(18, 0) + 0xA3] = 'X';
    return image;
}

// A 1541 on the test DOS with an image, and a program of tests/conformance/asm put into its RAM.
class DosDrive {
public:
    // The 16 KB ROM is split because the drive takes its two 8 KB halves as separate files, lower
    // half first. An empty image leaves the drive without a disk. The ticks at the end give the
    // ROM time to start before a test puts in its first job.
    explicit DosDrive(const std::vector<uint8_t>& image) {
        const std::vector<uint8_t> rom = fileBytes(BRINVALE_TEST_DOS);
        EXPECT_EQ(rom.size(), 16384u);
        writeFile(dir.file("lo.bin"), std::vector<uint8_t>(rom.begin(), rom.begin() + 8192));
        writeFile(dir.file("hi.bin"), std::vector<uint8_t>(rom.begin() + 8192, rom.end()));
        drive = std::make_unique<D1541>(8, dir.file("lo.bin"), dir.file("hi.bin"));
        bus.attach(8, drive.get());
        if (!image.empty()) {
            writeFile(diskPath(), image);
            EXPECT_TRUE(drive->loadDisk(diskPath()));
        }
        drive->tick(100'000);
    }

    std::string diskPath() const { return dir.file("disk.d64"); }
    // Goes straight to the RAM array, with the address wrapped to 2 KB, so no cycles pass and no
    // chip register is touched.
    uint8_t peek(uint16_t address) const { return drive->memoryMap().ram[address & 0x7FF]; }
    void poke(uint16_t address, uint8_t value) { drive->memoryMap().ram[address & 0x7FF] = value; }
    // Buffer n starts at $0300 + $100 * n: buffer 0 is $0300-$03FF and buffer 4, the last that
    // fits into the 2 KB, is $0700-$07FF.
    std::vector<uint8_t> buffer(int n) const {
        const auto& ram = drive->memoryMap().ram;
        return std::vector<uint8_t>(ram.begin() + 0x300 + 0x100 * n, ram.begin() + 0x400 + 0x100 * n);
    }
    // Fewer than 256 bytes leave the rest of the buffer as it was; more would run on into the next
    // one.
    void fill(int n, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), drive->memoryMap().ram.begin() + 0x300 + 0x100 * n);
    }
    // The first two bytes of a .prg are its load address, low byte first, and the rest goes there.
    // A failed assertion here leaves only this method, not the test that called it.
    void load(const std::string& program) {
        const std::vector<uint8_t> prg = fileBytes(std::string(BRINVALE_ASM_DIR) + "/" + program + ".prg");
        ASSERT_GT(prg.size(), 2u) << program;
        const uint16_t at = uint16_t(prg[0] | prg[1] << 8);
        for (size_t i = 2; i < prg.size(); ++i) poke(uint16_t(at + i - 2), prg[i]);
    }

    // The job's result once its slot no longer holds a pending code; 0xFF when the cycles run out.
    uint8_t job(int n, uint8_t code, uint8_t track, uint8_t sector, uint64_t cycles = 20'000'000) {
        // Each slot has its code at $00 + n and its track and sector as a pair from $06 on: job 2
        // uses $02, $0A and $0B. The drive stands still during the three pokes, so it sees the job
        // whole.
        poke(uint16_t(0x06 + 2 * n), track);
        poke(uint16_t(0x07 + 2 * n), sector);
        poke(uint16_t(n), code);
        // The slot is looked at every 1000 cycles, so the drive may run on for up to that long
        // after the job ended. A result is below 0x80 and cannot be mistaken for the 0xFF of a
        // timeout.
        for (uint64_t ran = 0; ran < cycles; ran += 1000) {
            drive->tick(1000);
            if (peek(uint16_t(n)) < 0x80) return peek(uint16_t(n));
        }
        return 0xFF;
    }

    // Members are destroyed in reverse order: the drive goes first, then the bus that was given a
    // bare pointer to it, and last the folder with the ROM and disk files.
    ScratchDir dir;
    IECBUS bus;
    std::unique_ptr<D1541> drive;
};

std::vector<uint8_t> block(const std::vector<uint8_t>& image, unsigned track, unsigned sector) {
    const auto at = image.begin() + std::ptrdiff_t(blockOffset(track, sector));
    return std::vector<uint8_t>(at, at + 256);
}

// The seek has to come first: it leaves the disk's ID in $12/$13, and a read compares the header
// it finds with these. $22 holds the track the head is on and $43 the sector count of that track.
// The head itself counts in half tracks from 0, so track 18 is 34.
TEST(TestDosController, SeekTakesTheDisksIdAndReadsBringEachBlockIntoItsBuffer) {
    const std::vector<uint8_t> image = patternedImage(35);
    DosDrive d(image);
    ASSERT_EQ(d.job(0, kSeek, 18, 0), kOk);
    EXPECT_EQ(d.peek(0x12), 'A');
    EXPECT_EQ(d.peek(0x13), 'X');
    EXPECT_EQ(d.peek(0x22), 18);
    struct Read {
        int buffer;
        uint8_t track, sector;
    };
    // Every zone, first and last sectors, outwards and inwards.
    const Read reads[] = {{0, 1, 0}, {1, 17, 20}, {2, 18, 0}, {3, 24, 18}, {4, 25, 17},
                          {0, 30, 0}, {1, 35, 16}, {2, 31, 3}, {3, 2, 9}};
    for (const Read& r : reads) {
        ASSERT_EQ(d.job(r.buffer, kRead, r.track, r.sector), kOk) << int(r.track) << "/" << int(r.sector);
        EXPECT_EQ(d.buffer(r.buffer), block(image, r.track, r.sector)) << int(r.track) << "/" << int(r.sector);
        EXPECT_EQ(d.peek(0x22), r.track);
        EXPECT_EQ(d.drive->surface().halfTrack, 2 * (r.track - 1));
        EXPECT_EQ(d.peek(0x43), D64::zoneSectors(r.track));
    }
}

TEST(TestDosController, AWrittenBlockReadsBackVerifiesAndReachesTheImage) {
    const std::vector<uint8_t> image = patternedImage(35);
    DosDrive d(image);
    ASSERT_EQ(d.job(0, kSeek, 18, 0), kOk);
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i) data[size_t(i)] = uint8_t((255 - i) ^ 0x5A);
    d.fill(2, data);
    ASSERT_EQ(d.job(2, kWrite, 20, 7), kOk);
    EXPECT_EQ(d.buffer(2), data) << "the write gives the buffer back as it got it";
    EXPECT_EQ(d.job(2, kVerify, 20, 7), kOk);
    ASSERT_EQ(d.job(3, kRead, 20, 7), kOk);
    EXPECT_EQ(d.buffer(3), data);
    // The sectors on both sides must still hold the pattern, which shows that the write kept
    // within its own data block.
    for (uint8_t neighbour : {6, 8}) {
        ASSERT_EQ(d.job(4, kRead, 20, neighbour), kOk);
        EXPECT_EQ(d.buffer(4), block(image, 20, neighbour));
    }
    // One flipped bit is enough for the verify to end with 0x07, and the compare must leave the
    // buffer as it was.
    data[100] ^= 1;
    d.fill(2, data);
    EXPECT_EQ(d.job(2, kVerify, 20, 7), 0x07);
    EXPECT_EQ(d.buffer(2), data);
    // The file is compared only after the flush. The second flip takes `data` back to what was
    // written, since the failed verify changed nothing on the disk.
    d.drive->flushDisk();
    data[100] ^= 1;
    EXPECT_EQ(block(fileBytes(d.diskPath()), 20, 7), data);
}

// The seek supplies the right ID, so that each fault below is the only thing wrong with its job.
// The ID and the write protection are put back after use, and the closing read shows that the
// drive still works after all these failures.
TEST(TestDosController, FaultsEndTheJobWithTheirCodes) {
    DosDrive d(patternedImage(35));
    ASSERT_EQ(d.job(0, kSeek, 18, 0), kOk);
    struct Fault {
        const char* what;
        uint8_t code, track, sector;
        uint8_t result;
    };
    const Fault faults[] = {
        {"a sector the track has not", kRead, 1, 21, 0x02},
        {"track 0", kRead, 0, 0, 0x02},
        {"track 43", kRead, 43, 0, 0x02},
        {"drive 1", kRead | 1, 18, 0, 0x0F},
    };
    for (const Fault& f : faults) EXPECT_EQ(d.job(1, f.code, f.track, f.sector), f.result) << f.what;
    d.poke(0x13, 'Y');
    EXPECT_EQ(d.job(1, kRead, 18, 1), 0x0B) << "another disk's ID";
    d.poke(0x13, 'X');
    d.drive->surface().writeProtect = true;
    EXPECT_EQ(d.job(1, kWrite, 18, 1), 0x08) << "write protected";
    d.drive->surface().writeProtect = false;
    EXPECT_EQ(d.job(1, kRead, 18, 1), kOk);

    DosDrive empty({});
    EXPECT_EQ(empty.job(0, kRead, 18, 0), 0x03) << "no disk: no sync";
    empty.fill(0, {0x4C, 0xC7, 0xFA});
    EXPECT_EQ(empty.job(0, kExecute, 1, 0), 0x06) << "no disk to format";
}

TEST(TestDosController, EachErrorByteOfTheImageEndsTheReadWithItsCode) {
    std::vector<uint8_t> image = patternedImage(35);
    const size_t blocks = image.size() / 256;
    // One error byte per block follows the data, 0x01 meaning no error. For 5/3 the block number
    // is 4 * 21 + 3 = 87, so its byte is the 87th, counted from 0, after the blocks.
    image.resize(image.size() + blocks, 0x01);
    auto errorByte = [&](unsigned track, unsigned sector) -> uint8_t& {
        return image[blocks * 256 + blockOffset(track, sector) / 256];
    };
    // The whole track gets the error, because the controller would otherwise find the sync of
    // another sector. This is also why the check of the next block moves from track 6 to track 7.
    for (unsigned s = 0; s < 21; ++s) errorByte(6, s) = 0x03;
    struct Fault {
        uint8_t track, sector, error;
        bool dataCome;  // the data block is read all the same
    };
    const Fault faults[] = {{5, 3, 0x02, false}, {6, 0, 0x03, false}, {7, 5, 0x04, true},
                            {8, 6, 0x05, true},  {9, 7, 0x09, false}, {10, 8, 0x0B, false}};
    for (const Fault& f : faults) errorByte(f.track, f.sector) = f.error;
    DosDrive d(image);
    ASSERT_EQ(d.job(0, kSeek, 18, 0), kOk);
    for (const Fault& f : faults) {
        // The filler makes sure that a matching buffer was read by this job and is not left from
        // an earlier one.
        d.fill(1, std::vector<uint8_t>(256, 0xEE));
        EXPECT_EQ(d.job(1, kRead, f.track, f.sector), f.error) << int(f.track) << "/" << int(f.sector);
        if (f.dataCome) {
            EXPECT_EQ(d.buffer(1), block(image, f.track, f.sector)) << int(f.track);
        }
        ASSERT_EQ(d.job(2, kRead, f.track == 6 ? 7 : f.track, uint8_t(f.sector + 1)), kOk) << "the next block";
    }
}

TEST(TestDosController, JobsReachTracks36To42) {
    const std::vector<uint8_t> image = patternedImage(42);
    DosDrive d(image);
    // The ID comes from a header on track 42, not from block 18/0: the head goes straight there,
    // to half track 2 * 41 = 82.
    ASSERT_EQ(d.job(0, kSeek, 42, 0), kOk);
    EXPECT_EQ(d.peek(0x12), 'A');
    EXPECT_EQ(d.drive->surface().halfTrack, 82);
    for (const auto& [track, sector] : {std::pair{36, 0}, std::pair{42, 16}, std::pair{39, 9}}) {
        ASSERT_EQ(d.job(1, kRead, uint8_t(track), uint8_t(sector)), kOk) << track;
        EXPECT_EQ(d.buffer(1), block(image, unsigned(track), unsigned(sector))) << track;
        EXPECT_EQ(d.peek(0x43), 17);
    }
    std::vector<uint8_t> data(256, 0x3C);
    d.fill(2, data);
    ASSERT_EQ(d.job(2, kWrite, 41, 11), kOk);
    ASSERT_EQ(d.job(3, kRead, 41, 11), kOk);
    EXPECT_EQ(d.buffer(3), data);

    // The head moves to track 40 all the same, half track 2 * 39 = 78, and the job fails only
    // there, for want of a sync.
    DosDrive shorter(patternedImage(35));
    ASSERT_EQ(shorter.job(0, kSeek, 18, 0), kOk);
    EXPECT_EQ(shorter.job(0, kRead, 40, 0), 0x03) << "nothing on track 40 of a 35-track disk";
    EXPECT_EQ(shorter.drive->surface().halfTrack, 78);
}

TEST(TestDosController, BumpPutsTheHeadOnTrackOne) {
    DosDrive d(patternedImage(35));
    // Without a seek $12/$13 do not match the disk, but the head has already been moved by the
    // time the header is compared.
    ASSERT_EQ(d.job(0, kRead, 18, 0), 0x0B) << "no ID read yet";
    EXPECT_EQ(d.drive->surface().halfTrack, 34);
    ASSERT_EQ(d.job(0, kBump, 0, 0), kOk);
    EXPECT_EQ(d.drive->surface().halfTrack, 0);
    EXPECT_EQ(d.peek(0x22), 1);
    EXPECT_EQ(d.drive->memoryMap().via2.readRegister(0) & 3, 0) << "the phase of track 1";
    // A seek to track 1 must now move nothing, which shows that $22 and the real head position
    // agree after the bump.
    ASSERT_EQ(d.job(0, kSeek, 1, 0), kOk);
    EXPECT_EQ(d.drive->surface().halfTrack, 0);
}

TEST(TestDosController, ExecuteRunsTheBufferOnItsTrackAndEachExitEndsTheJob) {
    DosDrive d(patternedImage(35));
    d.load("dos-job-ends");
    struct End {
        uint8_t how;
        uint8_t code, track;
        uint8_t slot;
    };
    // $FD9E ends ok, $F969 with A's code, a return or $F99C leave the slot as the code set it.
    const End ends[] = {{0, kExecute, 30, kOk}, {1, kExecute, 12, 0x05}, {2, kExecute, 35, 0x33},
                        {3, kExecute, 1, 0x42}, {0, kJump, 9, kOk}};
    for (const End& e : ends) {
        // Job 1 runs the code in buffer 1, $0400-$04FF, so these cells lie at that buffer's end:
        // $04F0 selects the exit, and $04F1 and $04F2 take what the program saw. The 0xFF keeps a
        // track noted by the previous round from passing for this one's.
        d.poke(0x04F0, e.how);
        d.poke(0x04F1, 0xFF);
        // The jump comes right after the job on track 1, so it must report 1 and not the 9 put
        // into its slot.
        const uint8_t before = d.peek(0x22);
        ASSERT_EQ(d.job(1, e.code, e.track, 0), e.slot) << int(e.how);
        if (e.code == kExecute) {
            EXPECT_EQ(d.peek(0x04F1), e.track) << "on the job's track";
            EXPECT_EQ(d.peek(0x04F2) & 0x04, 0x04) << "with the motor on";
        } else {
            EXPECT_EQ(d.peek(0x04F1), before) << "a jump moves no head";
        }
    }
}

TEST(TestDosController, TheSyncEntriesReturnBeforeTheFirstByteAfterTheSync) {
    DosDrive d(patternedImage(35));
    ASSERT_EQ(d.job(0, kSeek, 18, 0), kOk);
    d.load("dos-data-sync");
    ASSERT_EQ(d.job(2, kExecute, 22, 4), kOk);
    EXPECT_EQ(d.peek(0x0540), 0) << "$F50A leaves Y = 0";
    // GCR turns each nibble into five bits: $07 gives 01010 10111, whose first eight bits are $55.
    // A header's mark $08 gives 01010 01001 and so $52, which tells the two kinds of block apart
    // by their first byte.
    EXPECT_EQ(d.peek(0x0541), 0x55) << "the data block's first GCR byte, from its mark $07";
    EXPECT_EQ(d.peek(0x0542), 0x5A) << "$F556 keeps X";
    EXPECT_EQ(d.peek(0x0544), 0xA5) << "$F556 keeps Y";
    EXPECT_EQ(d.peek(0x0543), 0x52) << "the next sync is the next sector's header: its first GCR byte";
}

TEST(TestDosController, F497DecodesAHeaderInTheSameTimeWhateverItHolds) {
    DosDrive d(patternedImage(35));
    d.load("dos-decode-header");
    std::vector<uint16_t> times;
    for (const std::vector<uint8_t>& header : {std::vector<uint8_t>{0x08, 0, 13, 21, '7', 'Q', 0x0F, 0x0F},
                                              std::vector<uint8_t>{0x08, 0, 0, 1, 0xFF, 0x00, 0x0F, 0x0F}}) {
        std::vector<uint8_t> plain = header;
        // The checksum is the exclusive or of sector, track and both ID characters; for the first
        // header 13 ^ 21 ^ '7' ^ 'Q' is $7E.
        plain[1] = uint8_t(plain[2] ^ plain[3] ^ plain[4] ^ plain[5]);
        std::vector<uint8_t> gcr;
        GCRCodec::encode(plain.data(), plain.size(), gcr);
        // The six bytes up to the first ID character take 60 bits, so eight GCR bytes hold them
        // all and the $0F filler is not needed. The decoded values follow from $0548 on.
        for (int i = 0; i < 8; ++i) d.poke(uint16_t(0x0540 + i), gcr[size_t(i)]);
        ASSERT_EQ(d.job(2, kJump, 0, 0), kOk);
        EXPECT_EQ(d.peek(0x0548), plain[5]) << "first ID character";
        EXPECT_EQ(d.peek(0x0549), plain[4]) << "second ID character";
        EXPECT_EQ(d.peek(0x054A), plain[3]) << "track";
        EXPECT_EQ(d.peek(0x054B), plain[2]) << "sector";
        EXPECT_EQ(d.peek(0x054C), plain[1]) << "checksum";
        // The program leaves its measured time as a 16-bit number, low byte first.
        times.push_back(uint16_t(d.peek(0x0550) | d.peek(0x0551) << 8));
    }
    EXPECT_EQ(times[0], times[1]);
}

TEST(TestDosController, FormatWritesEveryTrackWithTheNewId) {
    DosDrive d(patternedImage(35));
    d.poke(0x12, 'N');
    d.poke(0x13, 'W');
    d.fill(0, {0x4C, 0xC7, 0xFA});  // JMP $FAC7, as the DOS's N command puts it
    // Formatting covers the whole disk within one job, hence six times the usual cycle limit.
    ASSERT_EQ(d.job(0, kExecute, 1, 0, 120'000'000), kOk);
    EXPECT_EQ(d.peek(0x22), 35);
    // The ID is wiped so that the N and W found after the seek can only have come from the newly
    // written headers.
    d.poke(0x12, 0);
    d.poke(0x13, 0);
    ASSERT_EQ(d.job(1, kSeek, 18, 0), kOk);
    EXPECT_EQ(d.peek(0x12), 'N');
    EXPECT_EQ(d.peek(0x13), 'W');
    // Both ends of every zone, first and last sectors.
    for (uint8_t track : {1, 17, 18, 24, 25, 30, 31, 35}) {
        for (uint8_t sector : {uint8_t(0), uint8_t(D64::zoneSectors(track) - 1)}) {
            d.fill(1, std::vector<uint8_t>(256, 0xEE));
            ASSERT_EQ(d.job(1, kRead, track, sector), kOk) << int(track) << "/" << int(sector);
            EXPECT_EQ(d.buffer(1), std::vector<uint8_t>(256, 0)) << int(track) << "/" << int(sector);
        }
    }
    EXPECT_EQ(d.job(1, kRead, 1, 21), 0x02) << "no more sectors than the zone has";
    d.drive->flushDisk();
    // The offset of track 36 is the length of a 35-track image, 683 * 256 = 174848 bytes, so the
    // comparison covers the file's size as well. Block 18/0 is zero too, including the place where
    // the old ID stood.
    const std::vector<uint8_t> formatted = fileBytes(d.diskPath());
    EXPECT_EQ(formatted, std::vector<uint8_t>(blockOffset(36, 0), 0)) << "every block found again and empty";
}

}  // namespace
