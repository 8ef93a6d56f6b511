// A hard-disk image opened from the menu in an IDE64 cartridge whose ROM (tests/machine/asm) asks
// the drive who it is and reads a sector at power-on; the machine runs until it is done (at most ten
// frames), then the image is written back and ejected. And the image read alone into the image device
// and served by a lone ATA task file, which the image's first bytes drive as a program would.
#include <filesystem>

#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ImageDevice.h"

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/support/CrtWriter.h"

namespace fuzz {

namespace {

// The assembled IDE64 ROM as a type-39 image in the scratch folder.
const std::string& ide64Cartridge() {
    static const std::string path = [] {
        const Bytes program = readBytes(std::string(BRINVALE_MACHINE_ASM_DIR) + "/ide64rom.prg");
        if (program.size() < 2 + 4 * 16384) fault("missing assembled IDE64 ROM");
        CrtWriter image;
        image.hardwareType(39).lines(0, 1);
        for (uint16_t bank = 0; bank < 4; ++bank) {
            const auto start = program.begin() + 2 + bank * 16384;
            image.chip(bank, 0x8000, Bytes(start, start + 16384));
        }
        const std::string file = scratch().file("ide64.crt");
        image.writeTo(file);
        return file;
    }();
    return path;
}

// Power-on with the cartridge in, saved: every input's image goes in at that moment.
struct Ide64Machine : SavedMachine {
    Ide64Machine() : SavedMachine(Start::PowerOn) {
        MediaManager& media = mediaOf(machine);
        media.cartridgePath = ide64Cartridge();
        media.attachCartridge();
        if (!media.cartridgeAttached) fault("the IDE64 cartridge was refused");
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
    for (int frame = 0; frame < 10 && memory.ram[0x0FFF] != 0xA5; ++frame) runFrames(rig.machine, 1);
    media.ide64.ide64SaveImage(0);
    media.ide64.ide64EjectImage(0);
}

void runIde64Parse(Input input) {
    quietStandardStreams();
    IDE64ImageDevice device;
    const bool readOnly = !input.empty() && (input.back() & 1) != 0;
    if (!device.loadFromBytes(input, readOnly)) {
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
    // The first 128 bytes as pairs of a task-file register and a value: reads, strobes and commands
    // (IDENTIFY, READ, WRITE, INITIALIZE) against the image's own geometry.
    IDE64ATAController ata;
    ata.attachDevice(0, &device);
    ata.reset();
    for (size_t i = 0; i + 1 < input.size() && i < 128; i += 2) {
        const uint16_t address = uint16_t(0xDE20 + (input[i] & 0x1F));
        if (input[i] & 0x80)
            (void)ata.readRegister(address);
        else
            ata.writeRegister(address, input[i + 1]);
    }
    if (!device.isValid() || uint64_t(device.sectorCount()) * 512 != input.size()) fault("the commands resized the disk");
}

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
}

}  // namespace fuzz
