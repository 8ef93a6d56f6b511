/*
 * Checks that a GMod2 cartridge keeps its EEPROM and flash contents across eject and reattach, and
 * that saves and loads which cannot succeed leave existing data alone. The tests attach a
 * generated image to a CartridgePort and change the cartridge through memory writes. Unloading
 * then writes the persistence file, and the next load under the same image name picks it up, so
 * the order of load, change and unload matters. The state tests go through saveState and loadState
 * instead, and compare what a port holds before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cartridge/GMod2Mapper.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/GMod2EepromWire.h"
#include "tests/support/FifoGuard.h"

// The GMod2 driven through $DE00 and the flash window as a program drives it, and its
// ".cartpersist" file read back by this test's own parser.

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;
using gmod2wire::kSelect;
using gmod2wire::kWriteEnable;
using gmod2wire::EepromThroughControl;

// Fills every bank with its own number, so a byte read from the window tells which bank is
// selected: bank 5 reads 5 until the flash is programmed.
CrtWriter gmod2() {
    CrtWriter image;
    image.hardwareType(60);
    for (uint16_t b = 0; b < 64; ++b) image.chip(b, 0x8000, Bytes(k8, static_cast<uint8_t>(b)));
    return image;
}

// Does no bounds check, so callers assert the file size first. Widening each byte before its shift
// keeps a high top byte out of the sign bit of int. Bytes 00 08 00 00 give 2048.
uint32_t little32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Sends the two unlock cycles at flash offsets $555 and $2AA, then the command itself as the third
// cycle. They reach the chip only while the control register has flash writes enabled, so callers
// write $DE00 first.
void flashUnlock(Memory& memory, uint8_t third) {
    memory.write(0x8555, 0xAA);
    memory.write(0x82AA, 0x55);
    memory.write(0x8555, third);
}

TEST(GMod2, EepromAndFlashSurviveEjectAndReattach) {
    CartridgePort port;
    ASSERT_TRUE(port.load(gmod2(), "game.crt")) << port.cartridge.lastError();
    EXPECT_EQ(port.memory.read(0x8000), 0);

    EepromThroughControl wire{port.memory};
    wire.command(0x2600);  // EWEN
    const std::string hello = "HELLO";
    // Each 14-bit frame is a start bit, a two-bit opcode and an 11-bit address: $2800 | i is a
    // write to cell i. The device ignores writes until the enable command above has been sent.
    for (uint16_t i = 0; i < hello.size(); ++i) wire.command(0x2800u | i, 8, static_cast<uint8_t>(hello[i]));

    port.memory.write(0xDE00, kSelect | kWriteEnable);  // bit 6 releases EXROM: the flash still answers
    flashUnlock(port.memory, 0x90);
    // Command $90 puts the flash in identification mode, where offsets 0 and 1 read as
    // manufacturer and device codes instead of bank data. The $F0 below returns it to array reads,
    // without which the check at $8100 would not see bank 5's fill.
    EXPECT_EQ(port.memory.read(0x8000), 0x01);
    EXPECT_EQ(port.memory.read(0x8001), 0xA4);
    port.memory.write(0x8000, 0xF0);
    port.memory.write(0xDE00, kSelect | kWriteEnable | 5);
    EXPECT_EQ(port.memory.read(0x8100), 5);
    flashUnlock(port.memory, 0xA0);
    // Programming can only clear bits, and turning 5 into 0 needs no erase first.
    port.memory.write(0x8100, 0x00);
    EXPECT_EQ(port.memory.read(0x8100), 0x00);
    port.memory.write(0xDE00, 0x05);
    EXPECT_EQ(port.memory.cartLo.at(0x100), 0x00) << "the programmed byte shows in the ROM at once";

    port.cartridge.unload();
    const std::string persist = port.dir.file("game.cartpersist");
    const Bytes file = CartridgePort::fileBytes(persist);
    // A 4-byte magic, version, EEPROM length, 2048 EEPROM bytes, flash length and 524288 flash
    // bytes: 12 + 2048 + 4 + 524288 = 526352. The EEPROM therefore starts at 12 and the flash at
    // 2064.
    ASSERT_EQ(file.size(), 526352u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "GM2P");
    EXPECT_EQ(little32(file, 4), 1u);
    EXPECT_EQ(little32(file, 8), 2048u);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 17), "HELLO");
    EXPECT_EQ(little32(file, 2060), 524288u);
    EXPECT_EQ(file[2064 + 5 * k8 + 0x100], 0x00);
    // The neighbour still holds bank 5's fill, so only the addressed byte was programmed.
    EXPECT_EQ(file[2064 + 5 * k8 + 0x101], 5);

    ASSERT_TRUE(port.load(gmod2(), "game.crt"));
    EXPECT_EQ(EepromThroughControl{port.memory}.read(0, 5), "HELLO");
    port.memory.write(0xDE00, 0x05);
    EXPECT_EQ(port.memory.read(0x8100), 0x00);
}

TEST(GMod2, AFailedSaveKeepsTheOldFileAndWarnsOnce) {
    CartridgePort port;
    ASSERT_TRUE(port.load(gmod2(), "game.crt"));
    // Unloading writes a full file even though nothing was changed, which gives the failed save
    // below something to preserve.
    port.cartridge.unload();
    const std::string persist = port.dir.file("game.cartpersist");
    const Bytes before = CartridgePort::fileBytes(persist);
    ASSERT_EQ(before.size(), 526352u);

    ASSERT_TRUE(port.load(gmod2(), "game.crt"));
    // The write-enable state lives in the device, not in the wire helper, so it carries over to
    // the second temporary.
    EepromThroughControl{port.memory}.command(0x2600);
    EepromThroughControl{port.memory}.command(0x2800, 8, 0x33);
    // A directory under the temporary file's name makes opening that file for writing fail, so the
    // save stops before it can replace the old file.
    std::filesystem::create_directory(persist + ".tmp");
    testing::internal::CaptureStderr();
    port.cartridge.unload();
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CartridgePort::fileBytes(persist), before);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
}

// A FIFO where the persistence file goes is neither read nor written (either would wait for its
// other end): the cartridge starts from its image, and its unload says why nothing was kept.
TEST(GMod2, AFifoInThePersistenceFilesPlaceIsNeverOpened) {
    CartridgePort port;
    FifoGuard fifo(port.dir.file("game.cartpersist"));
    EXPECT_FALSE(fifo.opened(FifoGuard::Step::Reads, [&] { ASSERT_TRUE(port.load(gmod2(), "game.crt")); }));
    // The path is kept although nothing was read from it, so the unload below still attempts a
    // save and reports the failure.
    EXPECT_EQ(port.cartridge.persistencePath, fifo.path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fifo.opened(FifoGuard::Step::Writes, [&] { port.cartridge.unload(); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to write the cartridge persistence file '" +
                                                           fifo.path() + "': " + fifo.path() +
                                                           " is not a regular file (a FIFO)\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path()));
    EXPECT_FALSE(std::filesystem::exists(fifo.path() + ".tmp"));
}

// A state whose image differs from the plugged-in file has nowhere to write its changes: the load
// says so once, on standard error and to the menu; the same image keeps its file and says nothing.
TEST(GMod2, StateOfAnotherImageWarnsThatChangesWillNotBeSaved) {
    CartridgePort source;
    CrtWriter other;
    other.hardwareType(60);
    for (uint16_t b = 0; b < 64; ++b) other.chip(b, 0x8000, Bytes(k8, static_cast<uint8_t>(0x80 | b)));
    ASSERT_TRUE(source.load(other, "other.crt"));
    StateWriter w;
    w.beginFile();
    source.cartridge.saveState(w);
    // Uses a new reader per call, so one saved buffer can be loaded into several ports. The file
    // header has to be read and the first chunk reached before loadState can take over.
    const auto loadInto = [&](CartridgePort& port) {
        StateReader r;
        r.loadBuffer(w.buffer());
        ChunkHeader header;
        EXPECT_TRUE(r.readHeader() && r.nextChunk(header));
        return port.cartridge.loadState(header, r);
    };

    CartridgePort port;
    ASSERT_TRUE(port.load(gmod2(), "game.crt"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadInto(port));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string notice = port.cartridge.takeNotice();
    EXPECT_NE(notice.find("will not be saved"), std::string::npos) << notice;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(notice), std::string::npos) << err;
    EXPECT_TRUE(port.cartridge.takeNotice().empty()) << "told once";

    CartridgePort same;
    ASSERT_TRUE(same.load(other, "other.crt"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadInto(same));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(same.cartridge.takeNotice().empty());
    EXPECT_FALSE(same.cartridge.persistencePath.empty());
}

TEST(GMod2, StateRoundTripsAndRefusesImpossibleContents) {
    CartridgePort port;
    ASSERT_TRUE(port.load(gmod2()));
    port.memory.write(0xDE00, 7);
    const Bytes saved = saveCart(port.cartridge);
    CartridgePort fresh;
    // The port has no image attached, so the ROM contents must come from the state itself. Saving
    // again must give identical bytes, which catches a field that is written but not restored.
    ASSERT_TRUE(loadCart(fresh.cartridge, saved)) << fresh.cartridge.lastError();
    EXPECT_EQ(fresh.memory.read(0x8000), 7);
    EXPECT_EQ(saveCart(fresh.cartridge), saved);

    struct Damage {
        const char* name;
        void (*apply)(GMod2Mapper&);
    };
    // Both values break a size the device fixes: the EEPROM has 2048 cells, so address 3000 lies
    // outside it, and the flash must be 524288 bytes.
    const Damage damages[] = {
        {"EEPROM address 3000", [](GMod2Mapper& m) { m.eeprom.address = 3000; }},
        {"a 1000-byte flash", [](GMod2Mapper& m) { m.flash.assign(1000, 0); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        CartridgePort source;
        ASSERT_TRUE(source.load(gmod2()));
        d.apply(*dynamic_cast<GMod2Mapper*>(source.cartridge.mapper.get()));
        const Bytes damaged = saveCart(source.cartridge);
        CartridgePort target;
        ASSERT_TRUE(target.load(gmod2()));
        // Selecting bank 3 moves the target away from its power-on state, so a refused load that
        // reset or partly overwrote it would change the picture.
        target.memory.write(0xDE00, 3);
        const CartridgePort::Picture before = target.picture();
        EXPECT_FALSE(loadCart(target.cartridge, damaged));
        EXPECT_TRUE(target.picture() == before);
    }
}

// The flash holds 64 banks of 8 KB: a chip of another bank or size would not show as the file says.
TEST(GMod2, ImageChipsOutsideTheFlashAreRefused) {
    // The second packet starts at $2050: a $40-byte file header, then the first packet's $10-byte
    // header and its $2000 data bytes.
    const std::pair<CrtWriter, const char*> images[] = {
        {CrtWriter().hardwareType(60).chip(0, 0x8000, Bytes(k8, 1)).chip(70, 0x8000, Bytes(k8, 2)),
         "CHIP packet 2 (offset $2050, bank 70, 8 KB at $8000): bank 70 is beyond the banks this cartridge can "
         "select (0-63)"},
        {CrtWriter().hardwareType(60).chip(0, 0x8000, Bytes(k8, 1)).chip(1, 0x8000, Bytes(4096, 3)),
         "CHIP packet 2 (offset $2050, bank 1, 4 KB at $8000): this cartridge places no such packet; it takes 8 KB at "
         "$8000"},
    };
    for (const auto& [image, reason] : images) {
        CartridgePort port;
        EXPECT_FALSE(port.load(image));
        EXPECT_NE(port.cartridge.lastError().find(reason), std::string::npos) << port.cartridge.lastError();
        EXPECT_EQ(port.cartridge.mapper, nullptr);
    }
}

}  // namespace
