// The runner's test DOS, measured on the whole machine: a C64 on the free ROMs talks to a 1541 that
// runs it, over the serial bus through the KERNAL's own calls, typed as BASIC commands; the disk is a
// small image the test makes. Each test is one service: the command channel, a job, the directory,
// the error channel, LOAD and SAVE, a sequential file.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/D1541.h"
#include "tests/machine/MachineTestSupport.h"

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A 35-track D64 made block by block: the BAM and directory on track 18, files where they are put.
class TestDisk {
public:
    static int sectors(int track) { return track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17; }
    static size_t offset(int track, int sector) {
        size_t blocks = 0;
        for (int t = 1; t < track; ++t) blocks += size_t(sectors(t));
        return (blocks + size_t(sector)) * 256;
    }

    TestDisk(const std::string& name, const char id[2]) : bytes(683 * 256, 0) {
        uint8_t* bam = block(18, 0);
        bam[0] = 18;
        bam[1] = 1;
        bam[2] = 'A';
        for (int t = 1; t <= 35; ++t) {
            for (int s = 0; s < sectors(t); ++s) setFree(t, s, true);
        }
        std::fill(bam + 0x90, bam + 0xab, 0xa0);
        std::copy(name.begin(), name.end(), bam + 0x90);
        bam[0xa2] = uint8_t(id[0]);
        bam[0xa3] = uint8_t(id[1]);
        bam[0xa5] = '2';
        bam[0xa6] = 'A';
        setFree(18, 0, false);
        setFree(18, 1, false);
        block(18, 1)[1] = 0xff;
    }

    uint8_t* block(int track, int sector) { return bytes.data() + offset(track, sector); }

    void setFree(int track, int sector, bool free) {
        uint8_t* entry = block(18, 0) + 4 * track;
        const uint8_t bit = uint8_t(1 << (sector & 7));
        uint8_t& map = entry[1 + sector / 8];
        if (free == ((map & bit) != 0)) return;
        map = free ? uint8_t(map | bit) : uint8_t(map & ~bit);
        entry[0] = uint8_t(free ? entry[0] + 1 : entry[0] - 1);
    }

    // A directory entry in the next free slot of 18/1; `blocks` is what the entry says.
    void addEntry(const std::string& name, uint8_t type, int track, int sector, int blocks) {
        uint8_t* dir = block(18, 1);
        uint8_t* entry = dir + 32 * entries++;
        entry[2] = type;
        entry[3] = uint8_t(track);
        entry[4] = uint8_t(sector);
        std::fill(entry + 5, entry + 21, 0xa0);
        std::copy(name.begin(), name.end(), entry + 5);
        entry[30] = uint8_t(blocks & 0xff);
        entry[31] = uint8_t(blocks >> 8);
    }

    // A file of one block on track 17, sector `sector`, and its entry.
    void addFile(const std::string& name, uint8_t type, int sector, const std::vector<uint8_t>& data) {
        uint8_t* b = block(17, sector);
        b[0] = 0;
        b[1] = uint8_t(data.size() + 1);
        std::copy(data.begin(), data.end(), b + 2);
        setFree(17, sector, false);
        addEntry(name, type, 17, sector, 1);
    }

    void save(const std::string& path) const { writeBytes(path, bytes.data(), bytes.size()); }

    std::vector<uint8_t> bytes;
    int entries = 0;
};

// A USR file for "&": blocks of address low, high, count (0: 256), the bytes and their checksum, the
// sum of all of them whose carries come round again.
std::vector<uint8_t> utilityFile(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& blocks) {
    std::vector<uint8_t> file;
    for (const auto& [address, bytes] : blocks) {
        std::vector<uint8_t> block = {uint8_t(address), uint8_t(address >> 8), uint8_t(bytes.size())};
        block.insert(block.end(), bytes.begin(), bytes.end());
        unsigned sum = 0;
        for (uint8_t b : block) {
            sum += b;
            if (sum > 255) sum -= 255;
        }
        file.insert(file.end(), block.begin(), block.end());
        file.push_back(uint8_t(sum));
    }
    return file;
}

// The file whose entry has `name`, read from an image along its chain, and its entry.
struct FoundFile {
    bool found = false;
    uint8_t type = 0;
    int blocks = 0;
    std::vector<uint8_t> data;
};

FoundFile findFile(const std::vector<uint8_t>& image, const std::string& name) {
    FoundFile file;
    auto at = [&](int t, int s) { return image.data() + TestDisk::offset(t, s); };
    int t = 18, s = 1;
    for (int guard = 0; t != 0 && guard < 19; ++guard) {
        const uint8_t* dir = at(t, s);
        for (int e = 0; e < 8 && !file.found; ++e) {
            const uint8_t* entry = dir + 32 * e;
            std::string entryName;
            for (int i = 0; i < 16 && entry[5 + i] != 0xa0; ++i) entryName += char(entry[5 + i]);
            if (entry[2] == 0 || entryName != name) continue;
            file.found = true;
            file.type = entry[2];
            file.blocks = entry[30] | entry[31] << 8;
            int ft = entry[3], fs = entry[4];
            for (int g = 0; ft != 0 && g < 700; ++g) {
                const uint8_t* b = at(ft, fs);
                const size_t end = b[0] != 0 ? 256 : size_t(b[1]) + 1;
                file.data.insert(file.data.end(), b + 2, b + end);
                ft = b[0];
                fs = b[1];
            }
        }
        t = dir[0];
        s = dir[1];
    }
    return file;
}

// The DOS image in the two halves a 1541 takes.
std::string splitDos(const ScratchDir& dir) {
    const std::vector<uint8_t> dos = fileBytes(BRINVALE_TEST_DOS);
    EXPECT_EQ(dos.size(), 16384u);
    if (dos.size() != 16384) return {};
    writeBytes(dir.file("dos-lo.bin"), dos.data(), 8192);
    writeBytes(dir.file("dos-hi.bin"), dos.data() + 8192, 8192);
    return dir.file("dos-");
}

// Steps of KERNAL calls for the C64 program dos-script (tests/conformance/asm), and the reading of
// what each step got.
struct Script {
    std::vector<uint8_t> bytes;
    Script& open(uint8_t file, uint8_t secondary, const std::string& name) {
        bytes.insert(bytes.end(), {1, file, secondary, uint8_t(name.size())});
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    Script& close(uint8_t file) {
        bytes.insert(bytes.end(), {2, file});
        return *this;
    }
    Script& put(uint8_t file, const std::string& data) {
        bytes.insert(bytes.end(), {3, file, uint8_t(data.size())});
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Script& get(uint8_t file) {
        bytes.insert(bytes.end(), {4, file});
        return *this;
    }
    Script& load(uint16_t at, const std::string& name) {
        bytes.insert(bytes.end(), {5, uint8_t(at), uint8_t(at >> 8), uint8_t(name.size())});
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    Script& device(uint8_t number) {
        bytes.insert(bytes.end(), {7, number});
        return *this;
    }
    // M-R through the bus calls themselves; ACPTR reads whatever the status says.
    Script& peek(uint16_t at, uint8_t count) {
        bytes.insert(bytes.end(), {8, uint8_t(at), uint8_t(at >> 8), count});
        return *this;
    }
    Script& save(uint16_t from, uint16_t to, const std::string& name) {
        bytes.insert(bytes.end(), {6, uint8_t(from), uint8_t(from >> 8), uint8_t(to), uint8_t(to >> 8),
                                   uint8_t(name.size())});
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
};

struct Results {
    Memory* memory;
    uint16_t at = 0x8000;
    uint8_t byte() { return memory->dmaRead(at++); }
    // A "get" step's bytes (its ST follows).
    std::string got() {
        const size_t length = std::min<size_t>(size_t(byte() | byte() << 8), 4096);
        std::string data;
        for (size_t i = 0; i < length; ++i) data += char(byte());
        return data;
    }
};

std::string text(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

class TestDos : public ::testing::Test {
protected:
    TestDos()
        : halves(splitDos(dir)), machine("PAL", [this](Computer& c) {
              c.romConfig.kernalRom = BRINVALE_TEST_KERNAL;
              c.set1541LoRom(halves + "lo.bin");
              c.set1541HiRom(halves + "hi.bin");
          }) {
        EXPECT_GT(machine.bootToReady(), 0);
    }

    // The disk goes into drive 8 (the drive is switched on with it); without one the drive is empty.
    void insert(const TestDisk* disk) {
        diskPath = dir.file("disk.d64");
        TestDisk blank("BLANK", "00");
        (disk != nullptr ? *disk : blank).save(diskPath);
        machine.parts().mediaManager->disks.attachDisk(8, 1, diskPath);
        ASSERT_NE(drive(), nullptr);
        if (disk == nullptr) drive()->ejectDisk();
        runFrames(100);  // the drive's start-up
    }

    D1541* drive() { return dynamic_cast<D1541*>(machine.parts().drives[8].get()); }

    void runFrames(int frames) {
        for (int i = 0; i < frames; ++i) machine.session->runFrame();
    }

    // Runs the script on the C64; what its steps got.
    Results run(const Script& script, int maxFrames = 6000) {
        Memory& memory = *machine.parts().memory;
        for (size_t i = 0; i < script.bytes.size(); ++i) memory.pokeRam(uint16_t(0xC000 + i), script.bytes[i]);
        memory.pokeRam(uint16_t(0xC000 + script.bytes.size()), 0);
        memory.pokeRam(0x7FFF, 0);
        EXPECT_TRUE(machine.startPrg(fileBytes(std::string(BRINVALE_ASM_DIR) + "/dos-script.prg")));
        for (int frame = 0; frame < maxFrames && memory.dmaRead(0x7FFF) != 0xAA; ++frame) machine.session->runFrame();
        EXPECT_EQ(memory.dmaRead(0x7FFF), 0xAA) << "the script did not end; the drive is at $" << std::hex
                                                << drive()->cpu()->pc << ", the C64 at $" << machine.parts().cpu->pc;
        return Results{&memory};
    }

    std::string peekText(uint16_t address, size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += char(machine.parts().memory->dmaRead(uint16_t(address + i)));
        return text;
    }

    ScratchDir dir;
    std::string halves;
    BootedMachine machine;
    std::string diskPath;
};

const std::string kOk = "00, OK,00,00\r";

TEST_F(TestDos, InitializeReportsOnTheErrorChannel) {
    TestDisk disk("TEST DOS", "TD");
    insert(&disk);
    Results r = run(Script().open(15, 15, "I").get(15).get(15).close(15));
    EXPECT_EQ(r.byte(), 0);
    EXPECT_EQ(r.byte(), 0);
    EXPECT_EQ(r.got(), kOk);
    EXPECT_EQ(r.byte(), 0x40);  // EOI with the CR
    // Read to its end, the message is "00, OK,00,00" again.
    EXPECT_EQ(r.got(), kOk);
}

TEST_F(TestDos, InitializeOnAnEmptyDriveReportsTheReadError) {
    insert(nullptr);
    Results r = run(Script().open(15, 15, "I").get(15).close(15));
    r.at += 2;
    EXPECT_EQ(r.got(), "21,READ ERROR,18,00\r");
}

TEST_F(TestDos, CommandChannelWritesAndReadsDriveMemory) {
    insert(nullptr);
    Results r = run(Script()
                        .open(15, 15, "")
                        .get(15)
                        .put(15, "M-W" + text({0x00, 0x05, 3}) + "XYZ")
                        .put(15, "M-R" + text({0x00, 0x05, 3}))
                        .get(15)
                        .get(15)
                        .close(15));
    r.at += 2;
    EXPECT_EQ(r.got(), "73,BRINVALE TEST DOS 1541,00,00\r");  // the power-on message
    r.at += 3;
    EXPECT_EQ(r.got(), "XYZ");
    EXPECT_EQ(r.byte(), 0x40);
    EXPECT_EQ(r.got(), kOk);
    EXPECT_EQ(drive()->memoryMap().ram[0x502], 'Z');

}

// A second TALK after a stream that ended with EOI: the talker is heard again (hls-protection reads
// its results so, with the status still holding the first stream's EOI).
TEST_F(TestDos, MemoryReadsFollowOneAnotherOverTheBus) {
    insert(nullptr);
    Results r = run(Script()
                        .open(15, 15, "")
                        .put(15, "M-W" + text({0x00, 0x05, 6}) + "XYZUVW")
                        .close(15)
                        .peek(0x0500, 3)
                        .peek(0x0503, 3));
    r.at += 3;
    EXPECT_EQ(text({r.byte(), r.byte(), r.byte()}), "XYZ");
    EXPECT_EQ(r.byte(), 0x40) << "the last byte came with EOI";
    EXPECT_EQ(text({r.byte(), r.byte(), r.byte()}), "UVW");
}

TEST_F(TestDos, AJobGivesItsResultAndItsBlock) {
    TestDisk disk("JOBS", "JB");
    insert(&disk);
    // At $0500: read 18/0 into buffer 3 through the queue, the result to $04FF; then a block the
    // disk has not (18/25) the same way, its result to $04FE.
    const std::string code = text({0xA9, 18,   0x85, 0x0C, 0xA9, 0,    0x85, 0x0D, 0xA9, 0x80, 0x85, 0x03,
                                   0xA5, 0x03, 0x30, 0xFC, 0x8D, 0xFF, 0x04, 0xA9, 25,   0x85, 0x0D, 0xA9,
                                   0x80, 0x85, 0x03, 0xA5, 0x03, 0x30, 0xFC, 0x8D, 0xFE, 0x04, 0x60});
    Results r = run(Script()
                        .open(15, 15, "I")
                        .put(15, "M-W" + text({0x00, 0x05, int(code.size())}) + code)
                        .put(15, "M-E" + text({0x00, 0x05}))
                        .put(15, "M-R" + text({0xFE, 0x04, 2}))
                        .get(15)
                        .put(15, "M-R" + text({0x90, 0x06, 4}))
                        .get(15)
                        .close(15));
    r.at += 2 + 3;
    EXPECT_EQ(r.got(), text({0x02, 0x01}));  // 20, header not found; done
    r.at += 2;
    EXPECT_EQ(r.got(), "JOBS");  // the disk name in the block read
}

TEST_F(TestDos, TheDirectoryListsAsABasicProgram) {
    TestDisk disk("LISTING", "LI");
    disk.addEntry("ONE", 0x82, 17, 0, 1);
    disk.addEntry("TWELVE BLOCKS", 0x81, 17, 1, 12);
    disk.addEntry("SIXTEEN CHARS 16", 0xC3, 17, 2, 345);  // locked
    disk.addEntry("OPEN", 0x02, 17, 3, 7);               // not closed
    disk.setFree(17, 0, false);
    disk.setFree(20, 5, false);
    insert(&disk);
    Results r = run(Script().load(0x4000, "$"));
    EXPECT_EQ(r.byte(), 0);  // no error
    const uint16_t end = uint16_t(r.byte() | r.byte() << 8);
    const std::string got = peekText(0x4000, end - 0x4000);  // the load address is not loaded
    const std::string line = text({0x01, 0x01});
    std::string expected = line + text({0, 0}) + "\x12\"LISTING         \" LI 2A" + text({0});
    expected += line + text({1, 0}) + "   \"ONE\"              PRG  " + text({0});
    expected += line + text({12, 0}) + "  \"TWELVE BLOCKS\"    SEQ   " + text({0});
    expected += line + text({345 & 255, 345 >> 8}) + " \"SIXTEEN CHARS 16\" USR<   " + text({0});
    expected += line + text({7, 0}) + "   \"OPEN\"            *PRG  " + text({0});
    expected += line + text({662 & 255, 662 >> 8}) + "BLOCKS FREE.             " + text({0, 0, 0});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.byte(), 0x40);  // the last byte with EOI

    // A pattern and a type: the header and the blocks free stay, the lines are the files that fit.
    r = run(Script().load(0x4000, "$0:*S*=S"));
    r.at += 1;
    const uint16_t end2 = uint16_t(r.byte() | r.byte() << 8);
    EXPECT_EQ(peekText(0x4000, end2 - 0x4000),
              expected.substr(0, 30) + expected.substr(30 + 32, 32) + expected.substr(expected.size() - 32));
}

TEST_F(TestDos, ASavedProgramLoadsBackAndIsOnTheDisk) {
    TestDisk disk("SAVES", "SV");
    insert(&disk);
    Memory& memory = *machine.parts().memory;
    std::string program;
    for (int i = 0; i < 600; ++i) program += char(i * 7 + 3);
    for (size_t i = 0; i < program.size(); ++i) memory.pokeRam(uint16_t(0x5000 + i), uint8_t(program[i]));
    Results r = run(Script()
                        .save(0x5000, uint16_t(0x5000 + program.size()), "SAVED")
                        .open(15, 15, "")
                        .get(15)
                        .close(15)
                        .load(0x5800, "SAVED"));
    EXPECT_EQ(r.byte(), 0);  // SAVE: no error
    r.at += 1 + 2;
    EXPECT_EQ(r.got(), kOk);
    r.at += 1;
    EXPECT_EQ(r.byte(), 0);  // LOAD: no error
    EXPECT_EQ(r.byte() | r.byte() << 8, 0x5800 + int(program.size()));
    EXPECT_EQ(peekText(0x5800, program.size()), program);

    drive()->flushDisk();
    const FoundFile file = findFile(fileBytes(diskPath), "SAVED");
    ASSERT_TRUE(file.found);
    EXPECT_EQ(file.type, 0x82);  // a closed program
    EXPECT_EQ(file.blocks, 3);   // 602 bytes with the load address: three blocks of 254
    EXPECT_EQ(std::string(file.data.begin(), file.data.end()), text({0x00, 0x50}) + program);
}

TEST_F(TestDos, ASequentialFileIsWrittenAndReadByName) {
    TestDisk disk("SEQ", "SQ");
    insert(&disk);
    std::string data;
    for (int i = 0; i < 300; ++i) data += char('A' + i % 26);
    // (The free KERNAL's CHKIN and CHKOUT send the file number as the secondary address: they are
    // the same here.)
    Script script;
    script.open(2, 2, "DATA,S,W");
    for (size_t at = 0; at < data.size(); at += 100) script.put(2, data.substr(at, 100));
    script.close(2).open(5, 5, "DATA,S,R").get(5).close(5).open(6, 6, "NOTHERE,S,R").open(15, 15, "").get(15);
    Results r = run(script);
    r.at += 2 + 3 + 2;
    EXPECT_EQ(r.got(), data);
    EXPECT_EQ(r.byte(), 0x40);
    r.at += 2 + 2;
    EXPECT_EQ(r.got(), "62,FILE NOT FOUND,00,00\r");

    drive()->flushDisk();
    const FoundFile file = findFile(fileBytes(diskPath), "DATA");
    ASSERT_TRUE(file.found);
    EXPECT_EQ(file.type, 0x81);  // a closed sequential file
    EXPECT_EQ(file.blocks, 2);
    EXPECT_EQ(std::string(file.data.begin(), file.data.end()), data);
}

TEST_F(TestDos, CommandsAnswerOnTheErrorChannel) {
    TestDisk disk("ANSWERS", "AN");
    disk.addFile("ONE", 0x82, 0, {0x01, 0x08, 0x00});
    disk.addFile("&DATA", 0x81, 1, {0x00});
    insert(&disk);
    struct Answer {
        std::string command;
        std::string message;
    };
    const Answer answers[] = {
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"M-X", "31,SYNTAX ERROR,00,00\r"},
        {"S:ONE", "01, FILES SCRATCHED,01,00\r"},
        {"S:ONE", "01, FILES SCRATCHED,00,00\r"},
        {"&ONE", "39,FILE NOT FOUND,00,00\r"},
        {"&DATA", "39,FILE NOT FOUND,00,00\r"},  // not a USR file
        {"U0>M0", "30,SYNTAX ERROR,00,00\r"},  // M is no device number: the 1571's mode switch
        {"UI", "73,BRINVALE TEST DOS 1541,00,00\r"},
        {"I", kOk},
    };
    for (const Answer& a : answers) {
        Results r = run(Script().open(15, 15, a.command).get(15).close(15));
        r.at += 2;
        EXPECT_EQ(r.got(), a.message) << a.command;
    }
    // "U0>" and a device number: the drive answers to that one from then on, at its listen and talk
    // addresses, and no more to device 8. (The KERNAL's LOAD from device 9 fails on its own.)
    Results r = run(Script().open(3, 15, "U0>" + text({9})).load(0x4000, "$"));
    r.at += 2;
    EXPECT_EQ(r.byte(), 1);  // LOAD from device 8: an error
    EXPECT_EQ(drive()->memoryMap().ram[0x77], 0x29);
    EXPECT_EQ(drive()->memoryMap().ram[0x78], 0x49);
}

TEST_F(TestDos, UtilityLoaderRunsAUsrFileInTheDrive) {
    TestDisk disk("UTILITY", "UT");
    // Its code stores $AA and the byte its second block put at $0510, then ends.
    const std::vector<uint8_t> code = {0xA9, 0xAA, 0x8D, 0xF0, 0x04, 0xAD, 0x10, 0x05, 0x8D, 0xF1, 0x04, 0x60};
    disk.addFile("&RUN", 0x83, 2, utilityFile({{0x0500, code}, {0x0510, {0x5A}}}));
    std::vector<uint8_t> spoilt = utilityFile({{0x0500, code}});
    spoilt.back() ^= 1;
    disk.addFile("&BAD", 0x83, 3, spoilt);
    std::vector<uint8_t> short_ = utilityFile({{0x0500, code}});
    short_.resize(8);
    disk.addFile("&SHORT", 0x83, 4, short_);
    insert(&disk);
    Results r = run(Script()
                        .open(15, 15, "&RUN")
                        .get(15)
                        .put(15, "M-R" + text({0xF0, 0x04, 2}))
                        .get(15)
                        .put(15, "&BAD")
                        .get(15)
                        .put(15, "&SHORT")
                        .get(15)
                        .close(15));
    r.at += 2;
    EXPECT_EQ(r.got(), kOk);
    r.at += 2;
    EXPECT_EQ(r.got(), text({0xAA, 0x5A}));
    r.at += 2;
    EXPECT_EQ(r.got(), "50,RECORD NOT PRESENT,00,00\r");
    r.at += 2;
    EXPECT_EQ(r.got(), "51,OVERFLOW IN RECORD,00,00\r");
}

TEST_F(TestDos, NewFormatsTheDiskWithAnEmptyDirectory) {
    TestDisk disk("OLD", "OL");
    disk.addFile("GONE", 0x82, 0, {0x01, 0x08, 0x00});
    insert(&disk);
    Results r = run(Script().open(15, 15, "N:FRESH,FR").get(15).close(15).load(0x4000, "$"), 12000);
    r.at += 2;
    EXPECT_EQ(r.got(), kOk);
    r.at += 1;
    EXPECT_EQ(r.byte(), 0);
    const uint16_t end = uint16_t(r.byte() | r.byte() << 8);
    EXPECT_EQ(peekText(0x4000, end - 0x4000), text({1, 1, 0, 0}) + "\x12\"FRESH           \" FR 2A" +
                                                   text({0, 1, 1, 664 & 255, 664 >> 8}) +
                                                   "BLOCKS FREE.             " + text({0, 0, 0}));
}

}  // namespace
