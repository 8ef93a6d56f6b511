// A cartridge image attached from the menu on a running machine, which then runs two frames with the
// cartridge's button pressed between them (freezers take the NMI path then); and the same image read
// by a lone expansion port, no machine behind it, which places the first bank into plain windows.
#include <filesystem>
#include <numeric>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/LoneParts.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/support/CrtWriter.h"

namespace fuzz {

namespace {

struct LonePort {
    LonePort() {
        port.memory = &board;
        empty = board.windows();
    }

    BareBoard board;
    Cartridge port;
    std::vector<std::vector<uint8_t>> empty;
};

// What an accepted image promises: its chips are the file's packets (no byte more than the file
// holds), the ROM size is theirs, the first bank is one the image has, the windows kept their size.
void checkAccepted(const LonePort& rig, size_t fileSize) {
    const Cartridge& port = rig.port;
    uint64_t payload = 0;
    bool bankFound = false;
    for (const ChipPacket& chip : port.chips) {
        payload += chip.data.size();
        bankFound = bankFound || chip.bank == port.currentBank;
    }
    if (payload != port.romSize) fault("the ROM size is not the chips' bytes");
    if (Cartridge::kHeaderSize + port.chips.size() * Cartridge::kPacketHeaderSize + payload > fileSize)
        fault("the chips hold more than the file");
    if (port.chips.empty() || !bankFound) fault("the first bank is not one of the image's");
    for (const std::vector<uint8_t>* window : {&rig.board.cartLo, &rig.board.cartHi, &rig.board.cartHiE000}) {
        if (window->size() != ExpansionPortBus::cartWindowSize) fault("a cartridge window changed its size");
    }
    if (port.image.size() != fileSize) fault("the image is not the file");
}

}  // namespace

void runCartridgeParse(Input input) {
    quietStandardStreams();
    static LonePort rig;
    const std::string path = inputFile(input, "parse.crt");
    bool taken = false;
    try {
        taken = rig.port.loadCartridge(path);
    } catch (const std::exception& error) {
        fault(std::string("a readable image threw: ") + error.what());
    }
    if (!taken) {
        if (rig.port.lastError().empty()) fault("a refused image gave no reason");
        if (rig.port.mapper || !rig.port.chips.empty() || !rig.port.image.empty() || rig.board.windows() != rig.empty)
            fault("a refused image changed the port: " + rig.port.lastError());
        return;
    }
    checkAccepted(rig, input.size());
    // A mapper's first reads and writes of its registers, as a program's start would make them.
    for (uint16_t address : {0xDE00, 0xDE01, 0xDE02, 0xDF00, 0xDFFF}) {
        (void)rig.port.readIO(address);
        rig.port.writeIO(address, input.empty() ? 0 : input[address % input.size()]);
    }
    rig.port.unload();
    rig.board.emptyWindows();
}

void runCartridge(Input input) {
    quietStandardStreams();
    static SavedMachine rig(SavedMachine::Start::PowerOn);
    rig.begin();
    MediaManager& media = mediaOf(rig.machine);
    media.cartridgePath = inputFile(input, "input.crt");
    media.attachCartridge();
    if (!media.cartridgeAttached) return;
    rig.accepted();
    runFrames(rig.machine, 1);
    media.pressCartridgeButton(0);
    runFrames(rig.machine, 1);
}

void seedCartridge(const std::string& folder) {
    // The real images of the test data up to 160 KB (the larger ones are flash images of the same
    // types; their size only slows every input down).
    copyTestData(folder, ".crt", 160 * 1024);
    // Every hardware type the format knows, in the banking its family most often uses: 8 KB banks
    // at $8000 (and $A000 for the 16 KB layouts), two of them, so each loader's checks have
    // something to take apart.
    for (uint16_t type = 0; type <= 85; ++type) {
        for (int layout = 0; layout < 2; ++layout) {
            CrtWriter image;
            image.hardwareType(type).lines(0, layout == 0 ? 1 : 0);
            const uint16_t banks = type == 0 ? 1 : 2;
            for (uint16_t bank = 0; bank < banks; ++bank) {
                image.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type)));
                if (layout == 1) image.chip(bank, 0xA000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type + 1)));
            }
            image.writeTo(folder + "/type" + std::to_string(type) + (layout == 0 ? "-8k" : "-16k") + ".crt");
        }
    }
}

}  // namespace fuzz
