// Game cartridges in the whole machine on the free ROMs, driven by 6502 programs assembled from
// tests/cartridge/asm: bank switching over chips of the sizes each kind takes, the GMod2's EEPROM through $DE00, and a
// GMod2 that starts itself through the KERNAL and finds what it wrote in the file beside its image.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "tests/cartridge/EepromCommandCases.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/CrtWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kScript = 0xC400;
constexpr uint16_t kScriptResult = 0xC600;
constexpr uint16_t kCounter = 0xC3F0;  // bank_script: passes (16-bit); eeprom_script, gmod2_boot: done
constexpr uint16_t kBootResult = 0xC300;
constexpr uint8_t kDone = 0x42;

Bytes assembled(const std::string& name) {
    const std::string text = readWholeFile(std::string(BRINVALE_ASM_DIR) + "/" + name + ".prg");
    return Bytes(text.begin(), text.end());
}

// The scratch folder outlives the machine, whose end writes a GMod2's file into it.
struct ScratchFolder {
    ScratchDir dir;
};

struct CartridgeMachine : ScratchFolder, BootedMachine {
    CartridgeMachine() : media(*parts().mediaManager), memory(*parts().memory) {}

    // Attaches (which cold-resets the machine) the image written under `name` in the scratch folder.
    bool attach(const CrtWriter& image, const std::string& name) {
        const std::string path = dir.file(name);
        image.writeTo(path);
        media.cartridgePath = path;
        media.attachCartridge();
        return media.cartridgeAttached && media.cartridgePath == path;
    }
    void reattach(const std::string& name) {
        media.cartridgePath = dir.file(name);
        media.attachCartridge();
    }
    void putScript(const Bytes& script) {
        for (size_t i = 0; i < script.size(); ++i) memory.ram[kScript + i] = script[i];
    }
    // Frames until `kCounter` reads kDone; false if it never does.
    bool runUntilDone(int frames) {
        for (int frame = 0; frame < frames && memory.ram[kCounter] != kDone; ++frame) session->runFrame();
        return memory.ram[kCounter] == kDone;
    }
    Bytes ram(uint16_t from, size_t count) const {
        return Bytes(memory.ram.begin() + from, memory.ram.begin() + from + long(count));
    }

    MediaManager& media;
    Memory& memory;
};

// ---- Bank switching ----

// Chip bytes tell bank, half and 4 KB page apart: $80 for a chip loaded at $A000, the bank in bits
// 4-6, the chip's page in bits 0-3.
Bytes taggedChip(uint16_t bank, uint16_t loadAddress, size_t size) {
    Bytes bytes(size);
    const uint8_t base = uint8_t((loadAddress == 0xA000 ? 0x80 : 0x00) | (bank & 7) << 4);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(base | (i >> 12));
    return bytes;
}

struct ScriptAccess {
    uint8_t op;  // 1 read, 2 write, 3 read and keep
    uint16_t address;
    uint8_t expected = 0;  // for a kept read
};
ScriptAccess touchRead(uint16_t address) { return {1, address}; }
ScriptAccess touchWrite(uint16_t address) { return {2, address}; }
ScriptAccess peek(uint16_t address, uint8_t expected) { return {3, address, expected}; }

TEST(GameCartridgeMachine, BankSwitchingRunsAHundredFrames) {
    struct Row {
        const char* name;
        CrtWriter image;
        std::vector<ScriptAccess> script;
    };
    auto romlBanks = [](uint16_t type, uint8_t exrom, uint8_t game, int banks, size_t size) {
        CrtWriter image;
        image.hardwareType(type).lines(exrom, game);
        for (uint16_t b = 0; b < banks; ++b) image.chip(b, 0x8000, taggedChip(b, 0x8000, size));
        return image;
    };
    CrtWriter zaxxon;
    zaxxon.hardwareType(18).lines(0, 0).chip(0, 0x8000, taggedChip(0, 0x8000, 8192));
    for (uint16_t b = 0; b < 2; ++b) zaxxon.chip(b, 0xA000, taggedChip(b, 0xA000, 8192));
    const Row rows[] = {
        {"Dinamic, 8 KB chips",
         romlBanks(17, 0, 1, 3, 8192),
         {peek(0x8000, 0x00), peek(0x9FFF, 0x01), touchRead(0xDE02), peek(0x8000, 0x20), peek(0x9000, 0x21),
          touchRead(0xDE01), peek(0x8000, 0x10), touchRead(0xDE00), peek(0x9FFF, 0x01)}},
        {"Structured BASIC, 8 KB chips",
         romlBanks(22, 0, 1, 2, 8192),
         {peek(0x8000, 0x00), touchRead(0xDE02), peek(0x8000, 0x10), peek(0x9FFF, 0x11), touchWrite(0xDE01),
          peek(0x9000, 0x01)}},
        {"Ross, two 16 KB chips",
         romlBanks(23, 0, 0, 2, 16384),
         {peek(0x8000, 0x00), peek(0xA000, 0x02), peek(0xBFFF, 0x03), touchWrite(0xDE00), peek(0x8000, 0x10),
          peek(0x9000, 0x11), peek(0xA000, 0x12)}},
        {"Super Zaxxon, 8 KB ROML chip",
         zaxxon,
         {peek(0x8000, 0x00), peek(0xA000, 0x80), peek(0x9000, 0x01), peek(0xA000, 0x90), peek(0xBFFF, 0x91),
          peek(0x8FFF, 0x00), peek(0xB000, 0x81)}},
    };
    const Bytes program = assembled("bank_script");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgeMachine m;
        ASSERT_TRUE(m.attach(row.image, "banks.crt"));
        Bytes script;
        Bytes expected;
        for (const ScriptAccess& a : row.script) {
            script.insert(script.end(), {a.op, uint8_t(a.address), uint8_t(a.address >> 8), 0x00});
            if (a.op == 3) expected.push_back(a.expected);
        }
        script.insert(script.end(), {0, 0, 0, 0});
        m.putScript(script);
        ASSERT_TRUE(m.startPrg(program));

        testing::internal::CaptureStderr();
        int frames = 0;
        while (frames < 100 && m.session->runFrame()) ++frames;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(frames, 100) << errors;
        EXPECT_EQ(errors.find("Exception"), std::string::npos) << errors;
        const uint16_t pc = m.parts().cpu->pc;
        EXPECT_TRUE(pc >= 0xC000 && pc < 0xC100) << std::hex << pc;
        EXPECT_GT(m.memory.ram[kCounter] | m.memory.ram[kCounter + 1] << 8, 1000);
        EXPECT_EQ(m.ram(kScriptResult, expected.size()), expected);
    }
}

// ---- The GMod2's EEPROM through $DE00 ----

CrtWriter gmod2(const Bytes& bankZero) {
    CrtWriter image;
    image.hardwareType(60).chip(0, 0x8000, bankZero);
    for (uint16_t b = 1; b < 8; ++b) image.chip(b, 0x8000, Bytes(8192, uint8_t(b)));
    return image;
}

// eeprom_script's steps for a case, and what it must keep: no busy read after any whole command,
// the dummy 0 after A0, then the bytes read.
struct EepromScript {
    Bytes steps;
    Bytes expected;

    void send(uint32_t value, int count) {
        const uint32_t aligned = value << (16 - count);
        steps.insert(steps.end(), {1, uint8_t(aligned >> 8), uint8_t(aligned), uint8_t(count)});
    }
    void op(uint8_t code, uint8_t parameter = 0) { steps.insert(steps.end(), {code, 0, 0, parameter}); }

    explicit EepromScript(const eepromcases::Case& c) {
        for (const eepromcases::Step& s : c.steps) {
            send(s.frame >> (14 - s.frameBits), s.frameBits);
            if (s.withData) send(s.data, 8);
            if (s.frameBits == 14) {
                op(2);
                expected.push_back(0);
            }
            op(3);
        }
        send(eepromcases::readFrame(c.readFrom), 14);
        op(4);
        expected.push_back(0);
        op(5, uint8_t(c.expected.size()));
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        op(3);
        op(0);
    }
};

TEST(GameCartridgeMachine, EepromCommandsThroughTheControlRegisterByA6502Routine) {
    const Bytes program = assembled("eeprom_script");
    CartridgeMachine m;
    int index = 0;
    for (const eepromcases::Case& c : eepromcases::commandCases()) {
        SCOPED_TRACE(c.name);
        // A fresh image name each time: a fresh device, no file beside it.
        ASSERT_TRUE(m.attach(gmod2(Bytes(8192, 0)), "eeprom" + std::to_string(index++) + ".crt"));
        const EepromScript script(c);
        m.putScript(script.steps);
        m.memory.ram[kCounter] = 0;
        ASSERT_TRUE(m.startPrg(program));
        ASSERT_TRUE(m.runUntilDone(10));
        EXPECT_EQ(m.ram(kScriptResult, script.expected.size()), script.expected);
    }
}

// ---- GMod2 from power-on to its file and back ----

uint32_t little32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST(GameCartridgeMachine, GMod2StartsItselfAndFindsWhatItWroteAfterEjectAndReattach) {
    const Bytes boot = assembled("gmod2_boot");
    ASSERT_EQ(boot.size(), 8194u);
    const Bytes bankZero(boot.begin() + 2, boot.end());
    const Bytes hello = {'H', 'E', 'L', 'L', 'O'};
    CartridgeMachine m;
    ASSERT_TRUE(m.attach(gmod2(bankZero), "game.crt"));
    m.memory.ram[kCounter] = 0;
    ASSERT_TRUE(m.runUntilDone(100));
    EXPECT_EQ(m.ram(kBootResult, 5), Bytes(5, 0xFF)) << "a new EEPROM";
    EXPECT_EQ(m.memory.ram[kBootResult + 5], 0x05) << "bank 5 as the image has it";
    EXPECT_EQ(m.ram(kBootResult + 6, 5), Bytes(5, 0x00)) << "ready at the first poll after each write";
    EXPECT_EQ(m.ram(kBootResult + 11, 2), (Bytes{0x01, 0xA4})) << "flash ID";
    EXPECT_EQ(m.memory.ram[kBootResult + 13], 0x00) << "the programmed byte";
    EXPECT_EQ(m.ram(kBootResult + 14, 5), hello);

    m.media.detachCartridge();
    const std::string text = readWholeFile(m.dir.file("game.cartpersist"));
    const Bytes file(text.begin(), text.end());
    ASSERT_EQ(file.size(), 526352u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "GM2P");
    EXPECT_EQ(little32(file, 4), 1u);
    EXPECT_EQ(little32(file, 8), 2048u);
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 17), hello);
    EXPECT_EQ(little32(file, 2060), 524288u);
    EXPECT_EQ(file[2064 + 5 * 8192 + 0x100], 0x00);
    EXPECT_EQ(file[2064 + 5 * 8192 + 0x101], 0x05);
    EXPECT_EQ(file[2064], bankZero[0]);

    m.reattach("game.crt");
    ASSERT_TRUE(m.media.cartridgeAttached);
    m.memory.ram[kCounter] = 0;
    ASSERT_TRUE(m.runUntilDone(100));
    EXPECT_EQ(m.ram(kBootResult, 5), hello) << "the EEPROM came back from the file";
    EXPECT_EQ(m.memory.ram[kBootResult + 5], 0x00) << "so did the flash";

    // The end of the program writes the file too.
    const std::string persist = m.dir.file("game.cartpersist");
    std::filesystem::remove(persist);
    m.session.reset();
    m.computer.reset();
    const std::string atExit = readWholeFile(persist);
    ASSERT_EQ(atExit.size(), 526352u);
    EXPECT_EQ(atExit.substr(12, 5), "HELLO");
}

}  // namespace
