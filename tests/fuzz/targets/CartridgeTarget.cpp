// A cartridge image attached from the menu on a running machine, which then runs two frames with the
// cartridge's button pressed between them (freezers take the NMI path then).
#include <filesystem>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/support/CrtWriter.h"

namespace fuzz {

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
    std::error_code ignored;
    std::filesystem::copy_file(std::string(BRINVALE_TESTDATA_DIR) + "/media/extrom_generic_crt.crt",
                               folder + "/extrom_generic_crt.crt", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    // Every hardware type the format knows, in the banking its family most often uses: 8 KB banks
    // at $8000 (and $A000 for the 16 KB layouts), a few of them, so each loader's checks have
    // something to take apart.
    for (uint16_t type = 0; type <= 85; ++type) {
        for (int layout = 0; layout < 2; ++layout) {
            CrtWriter image;
            image.hardwareType(type).lines(0, layout == 0 ? 1 : 0);
            const uint16_t banks = type == 0 ? 1 : 4;
            for (uint16_t bank = 0; bank < banks; ++bank) {
                image.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type)));
                if (layout == 1) image.chip(bank, 0xA000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type + 1)));
            }
            image.writeTo(folder + "/type" + std::to_string(type) + (layout == 0 ? "-8k" : "-16k") + ".crt");
        }
    }
}

}  // namespace fuzz
