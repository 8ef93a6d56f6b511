// A hard-disk image opened from the menu in an IDE64 cartridge whose ROM (tests/machine/asm) asks
// the drive who it is and reads a sector at power-on; the machine runs until it is done (at most ten
// frames' worth), then the image is written back and ejected. And the image read alone into the image device
// and served by a lone ATA task file, which the image's first bytes drive as a program would.
#include <algorithm>
#include <filesystem>

#include "cpu/CPU.h"

#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ImageDevice.h"

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/fuzz/Ide64Image.h"

namespace fuzz {

namespace {

// The assembled IDE64 ROM as a type-39 image in the scratch folder.
const std::string& ide64Cartridge() {
    static const std::string path = [] {
        const std::string file = scratch().file("ide64.crt");
        if (!writeIde64Cartridge(file)) fault("missing assembled IDE64 ROM");
        return file;
    }();
    return path;
}

// Where the ROM's routine (copied from bank 0's $8100 to $0800) turns to the drive: its first read
// of the drive's status register, $DE27.
uint16_t diskPartAddress() {
    const Bytes program = readBytes(std::string(BRINVALE_MACHINE_ASM_DIR) + "/ide64rom.prg");
    const uint8_t read[] = {0xAD, 0x27, 0xDE};  // LDA $DE27
    const size_t routine = 2 + 0x100;
    const auto end = program.begin() + ptrdiff_t(std::min(program.size(), routine + 0x400));
    const auto found = std::search(program.begin() + ptrdiff_t(routine), end, std::begin(read), std::end(read));
    if (found == end) fault("the IDE64 ROM's routine never reads the drive's status");
    return uint16_t(0x0800 + (found - program.begin() - ptrdiff_t(routine)));
}

// Power-on with the cartridge in, run to the ROM's disk part and saved: what the ROM does before
// (its banks, its clock) is the same for every image, and each input's image goes in at that moment.
struct Ide64Machine : SavedMachine {
    Ide64Machine() : SavedMachine(Start::PowerOn) {
        MediaManager& media = mediaOf(machine);
        media.cartridgePath = ide64Cartridge();
        media.attachCartridge();
        if (!media.cartridgeAttached) fault("the IDE64 cartridge was refused");
        const uint16_t diskPart = diskPartAddress();
        const CPU& cpu = *machine.parts().cpu;
        // An instruction at a time; the ROM gets there within two frames.
        for (int step = 0; step < 20000 && cpu.pc != diskPart; ++step) runAccepted(machine, 1);
        if (cpu.pc != diskPart) fault("the IDE64 ROM never reached its disk part");
        keepMoment();
        keepsCartridge = true;
    }
};

}  // namespace

void runIde64(Input input) {
    quietStandardStreams();
    // Images are whole sectors; a shorter tail is cut off so that most inputs reach the drive.
    const size_t whole = input.size() < 512 ? input.size() : input.size() - input.size() % 512;
    const std::string path = inputFile(input.first(whole), "input.hdd");
    static Ide64Machine rig;
    rig.begin();
    MediaManager& media = mediaOf(rig.machine);
    if (!media.ide64.ide64LoadImage(0, path, false)) return;
    rig.accepted();
    Memory& memory = *rig.machine.parts().memory;
    // Short runs, so that the machine stops soon after the ROM is done (ten frames at the most).
    for (int slice = 0; slice < 40 && memory.ram[0x0FFF] != 0xA5; ++slice) runAccepted(rig.machine);
    media.ide64.ide64SaveImage(0);
    media.ide64.ide64EjectImage(0);
}

namespace {

// The image's first bytes as a program for the task file: pairs of an operation and a value. The
// operation's low six bits pick the register ($DE20-$DE3F, or $DE00-$DE1F below the drive's with bit
// 5 set), bit 7 reads it (a data word: the register, then the latch's high half) instead of writing
// the value, and bit 6 repeats the access four times the value over, as a program's transfer loop
// moves a sector. A budget of accesses keeps an input's cost near a parse's.
constexpr size_t kProgramBytes = 512;
constexpr int kAccessBudget = 4096;

void runAtaProgram(IDE64ATAController& ata, Input input) {
    int budget = kAccessBudget;
    for (size_t i = 0; i + 1 < input.size() && i < kProgramBytes && budget > 0; i += 2) {
        const uint8_t operation = input[i];
        const uint8_t value = input[i + 1];
        const uint16_t address = uint16_t(0xDE00 + ((operation & 0x3F) ^ 0x20));
        const int times = (operation & 0x40) ? 4 * value : 1;
        for (int n = 0; n < times && budget > 0; ++n, --budget) {
            if (operation & 0x80) {
                (void)ata.readRegister(address);
                if (operation & 0x40) (void)ata.readRegister(0xDE31);
            } else {
                ata.writeRegister(address, value);
            }
        }
    }
}

}  // namespace

void runIde64Parse(Input input) {
    quietStandardStreams();
    IDE64ImageDevice device;
    // The last byte says how the image is opened: read-only or not, and read from memory or from a
    // file (where the drive writes sectors through to the file).
    const uint8_t last = input.empty() ? 0 : input.back();
    const bool readOnly = (last & 1) != 0;
    const bool fromFile = (last & 2) != 0;
    const bool taken =
        fromFile ? device.loadFromFile(inputFile(input, "parse.hdd"), readOnly) : device.loadFromBytes(input, readOnly);
    if (!taken) {
        if (device.isValid() || device.sectorCount() != 0) fault("a refused image left a disk in the device");
        return;
    }
    // Accepted: the file is the disk, sector for sector, and nothing past its last sector reads.
    if (!device.isValid() || uint64_t(device.sectorCount()) * 512 != input.size()) fault("the disk is not the file");
    std::array<uint8_t, 512> sector{};
    for (uint32_t lba : {0u, device.sectorCount() - 1}) {
        if (!device.readSector(lba, sector.data(), 512) || !std::equal(sector.begin(), sector.end(), input.begin() + lba * 512))
            fault("a sector reads other than the file holds it");
    }
    if (device.readSector(device.sectorCount(), sector.data(), 512)) fault("a sector past the disk's end was read");
    // Commands (IDENTIFY, READ, WRITE, INITIALIZE, FLUSH, ...) against the image's own geometry.
    IDE64ATAController ata;
    ata.attachDevice(0, &device);
    ata.reset();
    runAtaProgram(ata, input);
    if (!device.isValid() || uint64_t(device.sectorCount()) * 512 != input.size()) fault("the commands resized the disk");
}

namespace {

// A task-file program (see runAtaProgram) built step by step.
struct AtaProgram {
    // A register written: the value into the latch, then the register's strobe.
    AtaProgram& set(uint8_t index, uint8_t value) { return raw(0x10, value).raw(index, 0); }
    // The registers of a transfer of `count` sectors from `sector` on, in LBA or CHS addressing.
    AtaProgram& command(uint8_t code, uint8_t count, uint8_t sector, uint8_t select) {
        return set(2, count).set(3, sector).set(4, 0).set(5, 0).set(6, select).set(7, code);
    }
    // Words written to (or read from) the data register, four times `quarter` of them.
    AtaProgram& writeWords(uint8_t low, uint8_t high, uint8_t quarter) {
        return raw(0x10, low).raw(0x11, high).raw(0x40, quarter);
    }
    AtaProgram& readWords(uint8_t quarter) { return raw(0xC0, quarter); }
    AtaProgram& raw(uint8_t operation, uint8_t value) {
        bytes.push_back(operation);
        bytes.push_back(value);
        return *this;
    }
    Bytes bytes;
};

void writeImage(const std::string& path, const AtaProgram& program, uint32_t sectors, uint8_t last) {
    Bytes image(size_t(sectors) * 512, 0x5A);
    std::copy(program.bytes.begin(), program.bytes.end(), image.begin());
    image.back() = last;
    writeBytes(path, image);
}

}  // namespace

void seedIde64(const std::string& folder) {
    for (uint32_t sectors : {8u, 64u}) {
        Bytes image(size_t(sectors) * 512);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i / 512 * 7 + i);
        writeBytes(folder + "/image" + std::to_string(sectors) + ".hdd", image);
    }
    // Images whose first bytes drive the task file (register, value; the latch at $DE30 first, then
    // the register's strobe): each command once, in LBA and in CHS addressing.
    const uint8_t commands[] = {0xEC, 0x20, 0x30, 0x91, 0xE7, 0x00};
    for (uint8_t command : commands) {
        for (uint8_t select : {uint8_t(0xE0), uint8_t(0xA0)}) {
            Bytes image(16 * 512, 0x5A);
            const uint8_t program[] = {0x10, 0x02, 0x02, 0x00, 0x10, 0x03, 0x03, 0x00, 0x10, 0x00, 0x04, 0x00,
                                       0x10, 0x00, 0x05, 0x00, 0x10, select, 0x06, 0x00, 0x10, command, 0x07, 0x00,
                                       0x87, 0x00, 0x90, 0x00, 0x91, 0x00, 0x90, 0x00, 0x10, 0x33, 0x00, 0x00};
            std::copy(std::begin(program), std::end(program), image.begin());
            char name[32];
            std::snprintf(name, sizeof name, "/command%02X-%02X.hdd", command, select);
            writeBytes(folder + name, image);
        }
    }
    // Whole transfers: two sectors written and flushed, then read back; a read that runs off the
    // disk's end; a drive given a smaller geometry and then a head past it; the cartridge's own
    // registers below the drive's. Each opened from memory, from a file, and read-only.
    const std::pair<const char*, AtaProgram> programs[] = {
        {"write", AtaProgram()
                      .command(0x30, 2, 1, 0xE0)
                      .writeWords(0xAB, 0xCD, 128)
                      .set(7, 0xE7)
                      .command(0x20, 2, 1, 0xE0)
                      .readWords(128)
                      .raw(0x87, 0)},
        {"chswrite", AtaProgram().command(0x30, 1, 1, 0xA0).writeWords(0x12, 0x34, 64).set(7, 0xE7).raw(0x87, 0)},
        {"readend", AtaProgram().command(0x20, 3, 14, 0xE0).readWords(192).raw(0x87, 0).raw(0x81, 0)},
        {"geometry",
         AtaProgram().set(2, 4).set(6, 0xA1).set(7, 0x91).command(0x20, 1, 2, 0xA3).command(0x20, 1, 2, 0xA1).readWords(64)},
        {"below", AtaProgram().raw(0xA0, 0).raw(0x21, 0x55).raw(0xBF, 0).raw(0x3E, 0x01)},
    };
    for (const auto& [name, program] : programs) {
        for (uint8_t last : {uint8_t(0x00), uint8_t(0x02), uint8_t(0x01)})
            writeImage(folder + "/" + name + "-" + std::to_string(last) + ".hdd", program, 16, last);
    }
}

}  // namespace fuzz
