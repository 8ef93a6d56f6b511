#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/D1541.h"
#include "machine/MediaManager.h"
#include "tests/machine/MachineTestSupport.h"
#include "tests/support/TestData.h"

// A headless PAL machine on the free ROMs with the project's 1541 test ROM configured, a scratch
// copy of the test disk, and typing and screen reading for BASIC commands.
struct DriveMachine : BootedMachine {
    static std::string testRom(const char* half) {
        return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin";
    }
    static std::string testDisk() { return TestData::path("media/testdisk.d64"); }

    explicit DriveMachine(const ScratchDir& dir) : BootedMachine("PAL") {
        computer->set1541LoRom(testRom("lo"));
        computer->set1541HiRom(testRom("hi"));
        diskPath = dir.file("disk.d64");
        std::filesystem::copy_file(testDisk(), diskPath, std::filesystem::copy_options::overwrite_existing);
    }

    D1541* drive(int device = 8) { return dynamic_cast<D1541*>(parts().drives[size_t(device)].get()); }

    // The text screen as 25 lines of ASCII (reverse characters as their plain form).
    std::vector<std::string> screenLines() {
        std::vector<std::string> lines;
        for (int row = 0; row < 25; ++row) {
            std::string line;
            for (int column = 0; column < 40; ++column) {
                const uint8_t code = screenCode(column, row) & 0x7F;
                char c = '?';
                if (code == 0) c = '@';
                else if (code >= 1 && code <= 26) c = char('A' + code - 1);
                else if (code >= 32 && code <= 63) c = char(code);
                else if (code == 27) c = '[';
                else if (code == 29) c = ']';
                line.push_back(c);
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::string screen() {
        std::string all;
        for (const std::string& line : screenLines()) all += line + "\n";
        return all;
    }

    // Clears the screen and types the command with Return, through the keyboard buffer.
    void type(const std::string& command) {
        std::string keys = "\x93" + command + "\r";
        Memory& memory = *parts().memory;
        size_t at = 0;
        for (int frame = 0; frame < 2000 && at < keys.size(); ++frame) {
            if (memory.dmaRead(0xC6) == 0) {
                const size_t chunk = std::min<size_t>(10, keys.size() - at);
                for (size_t i = 0; i < chunk; ++i) memory.pokeRam(uint16_t(0x0277 + i), uint8_t(keys[at + i]));
                memory.pokeRam(0xC6, uint8_t(chunk));
                at += chunk;
            }
            session->runFrame();
        }
    }

    // Runs frames until the screen holds the text; false after maxFrames.
    bool waitFor(const std::string& text, int maxFrames = 3000) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (screen().find(text) != std::string::npos) return true;
            session->runFrame();
        }
        return screen().find(text) != std::string::npos;
    }

    std::string diskPath;
};

// The project's 1541 test ROM in the machine and `disk` in drive 8.
inline void fitTestDriveWithDisk(BootedMachine& machine, const std::string& disk) {
    machine.computer->set1541LoRom(DriveMachine::testRom("lo"));
    machine.computer->set1541HiRom(DriveMachine::testRom("hi"));
    machine.parts().mediaManager->disks.attachDisk(8, 1, disk);
    ASSERT_NE(machine.parts().drives[8], nullptr) << machine.parts().mediaManager->lastMessage;
}

// A copy of the test disk in the scratch folder, which a drive may write back to.
inline std::string scratchTestDisk(const ScratchDir& dir) {
    const std::string path = dir.file("disk.d64");
    std::filesystem::copy_file(DriveMachine::testDisk(), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}
