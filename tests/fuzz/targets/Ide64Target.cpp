// A hard-disk image opened from the menu in an IDE64 cartridge whose ROM (tests/machine/asm) asks
// the drive who it is and reads a sector at power-on; the machine runs until it is done (at most ten
// frames), then the image is written back and ejected.
#include <filesystem>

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
    if (!media.ide64LoadImage(0, path, false)) return;
    rig.accepted();
    Memory& memory = *rig.machine.parts().memory;
    for (int frame = 0; frame < 10 && memory.ram[0x0FFF] != 0xA5; ++frame) runFrames(rig.machine, 1);
    media.ide64SaveImage(0);
    media.ide64EjectImage(0);
}

void seedIde64(const std::string& folder) {
    for (uint32_t sectors : {8u, 64u}) {
        Bytes image(size_t(sectors) * 512);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i / 512 * 7 + i);
        writeBytes(folder + "/image" + std::to_string(sectors) + ".hdd", image);
    }
}

}  // namespace fuzz
