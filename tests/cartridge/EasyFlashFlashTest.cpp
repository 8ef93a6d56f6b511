#include <gtest/gtest.h>

#include <filesystem>

#include "cartridge/EasyFlashMapper.h"
#include "cpu/CPU.h"
#include "tests/cartridge/MapperTable.h"

// EasyFlash with its flash written: only Ultimax writes reach the chips, the bank register gives
// A13-A18, and what was flashed goes back into the image file.

namespace {

using namespace mappertable;

CrtWriter easyFlash() {
    CrtWriter image;
    image.hardwareType(32).lines(1, 0);
    for (uint8_t b = 0; b < 4; ++b) image.chip(b, 0x8000, tagged(b, k8)).chip(b, 0xA000, tagged(b | kHigh, k8));
    return image;
}

// A port with a processor whose cycle count the flash's timing follows.
struct FlashPort : CartridgePort {
    FlashPort() { cartridge.cpu = &cpu; }
    void wait(uint32_t cycles) { cpu.totalCycles += cycles; }
    // The unlock cycles through the given window ($8000 low chip, $E000 high chip), then the command.
    void command(uint16_t window, uint8_t value) {
        memory.write(static_cast<uint16_t>(window | 0x555), 0xAA);
        memory.write(static_cast<uint16_t>(window | 0xAAA), 0x55);
        memory.write(static_cast<uint16_t>(window | 0x555), value);
    }
    void program(uint16_t address, uint8_t value) {
        command(static_cast<uint16_t>(address & 0xE000), 0xA0);
        memory.write(address, value);
    }
    EasyFlashMapper& mapper() { return dynamic_cast<EasyFlashMapper&>(*cartridge.mapper); }
    CPU cpu;
};

TEST(EasyFlashFlash, UltimaxWritesProgramTheBankSelectedChipAndStatusReadsUntilDone) {
    FlashPort port;
    ASSERT_TRUE(port.load(easyFlash()));
    port.memory.write(0xDE00, 2);
    port.memory.write(0xDE02, 0x05);  // Ultimax
    port.program(0x8123, 0x00);
    EXPECT_EQ(port.memory.read(0x8123), 0x80) << "DQ7 inverted, DQ6 first low";
    EXPECT_EQ(port.memory.read(0x8000), 0xC0) << "DQ6 toggles on any address of the chip";
    port.program(0xF010, 0x02);  // the high chip at $E000, while the low one is still busy
    EXPECT_EQ(port.memory.read(0xF010) & 0x80, 0x80);
    port.wait(Am29F040Flash::kProgramCycles);
    EXPECT_EQ(port.memory.read(0x8123), 0x00);
    EXPECT_EQ(port.memory.read(0x8124), 0x02);
    EXPECT_EQ(port.memory.read(0xF010), 0x02);
    EXPECT_EQ(port.mapper().flash[0].array[2 * k8 + 0x123], 0x00);
    EXPECT_EQ(port.mapper().flash[1].array[2 * k8 + 0x1010], 0x02);
    EXPECT_EQ(port.mapper().romReadPages, 0) << "array reads come from the buffers again";

    port.memory.write(0xDE02, 0x07);  // 16K: the PLA selects no ROM for a write
    EXPECT_EQ(port.memory.read(0xB010), 0x02);
    port.program(0x8200, 0x00);
    port.program(0xA300, 0x00);
    port.wait(100);
    EXPECT_EQ(port.memory.read(0x8200), 0x02);
    EXPECT_EQ(port.memory.read(0xA300), 0x82);
    port.memory.write(0xDE02, 0x04);
    EXPECT_EQ(port.memory.read(0x8200), 0x00) << "the 16K write went to the RAM below";
    EXPECT_EQ(port.mapper().flash[0].array[2 * k8 + 0x200], 0x02);
}

TEST(EasyFlashFlash, AutoselectAnswersThroughEitherWindowAndOutlivesTheResetLine) {
    FlashPort port;
    ASSERT_TRUE(port.load(easyFlash()));
    port.command(0xE000, 0x90);
    port.memory.write(0xDE02, 0x07);  // 16K: the high chip at $A000
    EXPECT_EQ(port.memory.read(0xA000), Am29F040Flash::kManufacturer);
    EXPECT_EQ(port.memory.read(0xA001), Am29F040Flash::kDevice);
    EXPECT_EQ(port.memory.read(0x8000), 0x00) << "the low chip still reads its array";
    port.memory.write(0xDE00, 1);
    port.cartridge.resetLine();  // the chips have no reset pin; the registers go to zero
    EXPECT_EQ(port.mapper().bank, 0);
    EXPECT_EQ(port.mapper().controlValue, 0);
    EXPECT_EQ(port.memory.read(0xE001), Am29F040Flash::kDevice) << "Ultimax by the boot jumper";
    port.memory.write(0xE000, 0xF0);
    EXPECT_EQ(port.memory.read(0xE001), kHigh);
    port.command(0x8000, 0x90);
    port.cartridge.powerOn();  // power cycle: back to the array
    EXPECT_EQ(port.memory.read(0x8001), 0x00);
}

TEST(EasyFlashFlash, SectorEraseClearsSixtyFourKilobytesOfOneChip) {
    FlashPort port;
    ASSERT_TRUE(port.load(easyFlash()));
    port.command(0x8000, 0x80);
    port.memory.write(0x8555, 0xAA);
    port.memory.write(0x8AAA, 0x55);
    port.memory.write(0x8000, 0x30);  // bank 0: sector 0 = banks 0-7 of the low chip
    EXPECT_EQ(port.memory.read(0x8000) & 0x88, 0x00) << "DQ7 low, DQ3 low in the window";
    port.wait(Am29F040Flash::kEraseWindowCycles + Am29F040Flash::kSectorEraseCycles);
    EXPECT_EQ(port.memory.read(0x8000), 0xFF);
    port.memory.write(0xDE00, 3);
    EXPECT_EQ(port.memory.read(0x8000), 0xFF);
    EXPECT_EQ(port.memory.read(0xE000), 3 | kHigh) << "the high chip keeps its sector";
}

// The image file takes the flash back on unload, through a temporary file; an unchanged flash
// leaves the file alone, and a write-protected one is reported and kept.
TEST(EasyFlashFlash, FlashedContentsGoBackIntoTheImageFile) {
    const std::string name = "ef.crt";
    FlashPort port;
    ASSERT_TRUE(port.load(easyFlash(), name));
    const std::string path = port.dir.file(name);
    const Bytes original = CartridgePort::fileBytes(path);
    port.cartridge.unload();
    EXPECT_EQ(CartridgePort::fileBytes(path), original) << "nothing flashed, nothing written";

    ASSERT_TRUE(port.cartridge.loadCartridge(path));
    port.memory.write(0xDE00, 9);  // a bank the image left empty
    port.program(0x8010, 0x5A);
    port.memory.write(0xDE00, 1);
    port.program(0xE020, 0x01);
    port.wait(100);
    port.cartridge.unload();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    FlashPort& again = port;  // a second port would empty the test's scratch folder
    ASSERT_TRUE(again.cartridge.loadCartridge(path));
    EXPECT_EQ(again.cartridge.mapperKind, MapperKind::EasyFlash);
    again.memory.write(0xDE00, 9);
    EXPECT_EQ(again.memory.read(0x8010), 0x5A);
    EXPECT_EQ(again.memory.read(0x8011), 0xFF);
    again.memory.write(0xDE00, 1);
    EXPECT_EQ(again.memory.read(0xE020), 0x01);
    EXPECT_EQ(again.memory.read(0xE021), 1 | kHigh);
    again.memory.write(0xDE00, 3);
    EXPECT_EQ(again.memory.read(0x8000), 3);

    again.program(0x8000, 0x00);
    again.wait(100);
    const Bytes before = CartridgePort::fileBytes(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    testing::internal::CaptureStderr();
    again.cartridge.unload();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(CartridgePort::fileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST(EasyFlashFlash, AStateCarriesTheFlashAndOneOfAnotherImageSaysItWillNotBeSaved) {
    FlashPort source;
    ASSERT_TRUE(source.load(easyFlash(), "source.crt"));
    source.memory.write(0xDE00, 2);
    source.program(0x8040, 0x00);
    source.command(0xE000, 0x90);  // the high chip left in autoselect
    const Bytes state = saveCart(source.cartridge);
    source.cartridge.unload();  // before the next port empties the shared scratch folder

    FlashPort other;
    ASSERT_TRUE(other.load(CrtWriter(easyFlash()).chip(5, 0x8000, tagged(5, k8)), "other.crt"));
    const Bytes otherFile = CartridgePort::fileBytes(other.dir.file("other.crt"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadCart(other.cartridge, state)) << other.cartridge.lastError();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(other.cartridge.takeNotice().find("will not be saved"), std::string::npos);
    other.wait(100);
    EXPECT_EQ(other.mapper().bank, 2);
    EXPECT_EQ(other.memory.read(0x8040), 0x00);
    EXPECT_EQ(other.memory.read(0xE001), Am29F040Flash::kDevice);
    other.cartridge.unload();
    EXPECT_EQ(CartridgePort::fileBytes(other.dir.file("other.crt")), otherFile);
}

}  // namespace
