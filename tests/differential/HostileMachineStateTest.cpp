// Save states as a stranger may hand them over: a real state of a busy machine (three drives at work,
// the REU on) with one field of the machine's, the serial bus's, a drive's, the REU's or a cartridge's
// chunk set where no machine of this program can put it. Each file is refused with a message naming
// the chunk and the field, and the machine is left exactly as it was, the host's game controllers on
// the ports the user put them on too. Built for both programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "cartridge/Cartridge.h"
#include "cartridge/EasyFlashMapper.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "frontend/InputManager.h"
#include "iec/D1541.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/Prerequisite.h"
#include "tests/support/VirtualPads.h"

namespace {

using Bytes = std::vector<uint8_t>;

#ifdef BRINVALE_EARLY
constexpr bool kEarly = true;
#else
constexpr bool kEarly = false;
#endif

// Stores the value low byte first, the order u32At reads back, so 0x1000 becomes 00 10 00 00. It
// overwrites four bytes that are already there and never grows the payload. Each write goes
// through at(), so an offset worked out wrongly throws and the test fails, instead of memory
// outside the vector being changed.
void putU32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(value >> (8 * i));
}

// The inverse of putU32. Each byte is widened to 32 bits before its shift, so a top byte of 0x80
// or more does not run into the sign bit of an int. Reading past the end throws, which is why the
// searches below bound their offsets first.
uint32_t u32At(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t(bytes.at(at + i)) << (8 * i);
    return value;
}

// Hands back a reference into the file, so what a patch writes through it, inserted bytes
// included, is what file.build() later puts together. The reference is good for as long as the
// StateFile lives.
Bytes& payloadOf(StateFile& file, const char* tag) {
    const int index = file.indexOf(tag);
    // EXPECT and not ASSERT, because gtest's fatal form returns without a value and this function
    // must return one. With a missing tag the negative index turns into a huge size_t, and at() on
    // the next line throws after the tag has been reported.
    EXPECT_GE(index, 0) << tag;
    return file.chunks.at(size_t(index)).payload;
}

// The "IEC0" chunk's device list: where it starts (its count byte).
size_t busDeviceListAt(const Bytes& payload) { return 14 + 4 * size_t(payload.at(13)); }

// A drive chunk's written tracks end where the chips' counts begin (the 1541's last nine bytes): the
// one written track there (a turn's bytes), found by the length field that reaches exactly to that end.
size_t writtenTrackAt(const Bytes& payload) {
    // The payload must be longer than 13 bytes, since the offsets are unsigned and a shorter one
    // would wrap round. The nine bytes left off are the chips' counts named above.
    const size_t end = payload.size() - 9;
    // Stops at 3 because the result lies three bytes before the length field. A track is laid out
    // as a two-byte slot, a zone byte, a four-byte length and then the turn's bytes.
    for (size_t at = end - 4; at >= 3; --at) {
        const uint32_t length = u32At(payload, at);
        // Three conditions together keep stray bytes from passing for a length: it is at least
        // 1000, it reaches exactly to the end, and the byte before it is a zone from 0 to 3. With
        // end at 8000 and a turn of 7692 bytes, the length field is found at 304, the zone is at
        // 303, and the slot, which is returned, starts at 301.
        if (length >= 1000 && at + 4 + length == end && payload.at(at - 1) <= 3) return at - 3;
    }
    ADD_FAILURE() << "no written track in the drive's chunk";
    return 0;
}

// A machine busy in every part these chunks describe, saved once for the whole suite: the REU on,
// a 1541 on device 8 listing the test disk through the project's test ROM (a track of it written and
// the head on its way to the next), a 1571 on 9 on a blank disk and a 1581 on 10.
class HostileMachineState : public ::testing::Test {
protected:
    // Runs once, before the first test. The order matters: the ROM paths are given in the
    // callback, the REU is enabled before the boot, and the save is taken last, when the drives
    // are at work and the written track exists.
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        const std::string rom = testDriveRom(*dir, "sectors1581");
        machine = new BootedMachine("PAL", [&](Computer& computer) {
            computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
            computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
            computer.set1571Rom(rom);
            computer.set1581Rom(rom);
        });
        MediaManager& media = *machine->parts().mediaManager;
        media.enableReu(1);
        // Kept in a flag so that SetUp can fail each test with the reason. The rest of this
        // function runs even when the boot did not get to READY.
        ready = machine->bootToReady() > 0;
        const std::string disk = dir->file("disk.d64");
        // The drive works on a copy in the scratch directory, so nothing it writes can reach the
        // test data itself.
        std::filesystem::copy_file(TestData::path("media/testdisk.d64"), disk);
        // The second argument is the drive's model: 1 gives the D1541, 2 the D1571 and 3 the D1581
        // that the accessors below cast to. The rows that write a model of 4 take the first number
        // past these.
        media.disks.attachDisk(8, 1, disk);
        media.disks.createBlankDisk(9, 2, dir->file("blank.d71"));
        media.disks.attachDisk(10, 3, patternedD81(*dir));
        // The line goes into the keyboard buffer with its return, and the thirty frames that
        // follow let BASIC take it and start the directory load, so the save falls while device 8
        // and the bus are in use.
        typeIntoKeyboardBuffer(*machine->parts().memory, "LOAD\"$\",8\r");
        for (int frame = 0; frame < 30; ++frame) machine->session->runFrame();
        // Tested here because a null drive would crash the whole suite before SetUp could report
        // it.
        if (D1541* drive = d1541()) {
            GCRDiskSurface& surface = drive->surface();
            surface.motorRunning = true;
            surface.writeProtect = false;
            // The surface is driven by hand: with the motor on, protection off and write mode set,
            // 3000 steps put written data on the track under the head. Without this the D541 chunk
            // would carry no written track, and writtenTrackAt would find nothing for its two rows
            // to change. Write mode is switched off again before the save.
            surface.writeMode = true;
            for (int i = 0; i < 3000; ++i) surface.advance(1);
            surface.writeMode = false;
        }
        // The moment the tests start from. They load it into the one shared machine, so it must
        // hold the whole set-up above and stay unchanged.
        good = new Bytes(stateManagerOf(*machine->computer).saveToBuffer());
    }
    // The machine goes before the directory, because the disks in its drives are files in that
    // directory.
    static void TearDownTestSuite() {
        delete good;
        delete machine;
        delete dir;
    }

    // A fatal failure here makes gtest skip the test's body. That is why the rows may use d1541(),
    // d1571() and d1581() without testing for null.
    void SetUp() override {
        ASSERT_TRUE(ready) << "the free ROMs did not reach READY";
        ASSERT_NE(d1541(), nullptr);
        ASSERT_NE(d1571(), nullptr);
        ASSERT_NE(d1581(), nullptr);
    }

    static MachineComponents& parts() { return machine->parts(); }
    static StateManager& states() { return stateManagerOf(*machine->computer); }
    // Looked up afresh at each call, with the device number as the index, so no drive pointer is
    // held across a state load. The cast gives null when the slot is empty or holds another model.
    static D1541* d1541() { return dynamic_cast<D1541*>(parts().drives[8].get()); }
    static D1571* d1571() { return dynamic_cast<D1571*>(parts().drives[9].get()); }
    static D1581* d1581() { return dynamic_cast<D1581*>(parts().drives[10].get()); }

    // A row: the chunk, what the message names, and how the field is set. A field the program keeps
    // in its objects is set there and the machine saved (then put back); one the save writes from
    // elsewhere is set in the saved bytes.
    struct Row {
        // Shown as the trace of a failing row; nothing is compared with it.
        const char* name;
        const char* tag;
        // Searched for as a plain substring of the error message. An empty string is found in any
        // message, so such a row checks the chunk's name and the rollback but not the field.
        const char* field;  // empty: the chunk is refused, whatever the message says of the field
        // A row sets either poke or patch and leaves the other empty. hostileFile looks at patch
        // first and calls poke when there is none, so a row with neither would throw
        // bad_function_call.
        std::function<void()> poke;
        std::function<void(StateFile&)> patch;
        // Puts back what the load of the saved moment does not (a VIA's wiring).
        std::function<void()> unpoke = {};
    };

    static Bytes hostileFile(const Row& row, const Bytes& base) {
        // The byte route: the base is parsed into a file of its own, changed and built again,
        // without the machine being touched. It suits values the objects could not hold or would
        // not write out.
        if (row.patch) {
            StateFile file = StateFile::parse(base);
            row.patch(file);
            return file.build();
        }
        // The object route starts from the base, so the file saved below differs from it by the
        // poked field and not by what an earlier row left behind. The check is EXPECT because the
        // function returns a value.
        EXPECT_TRUE(states().loadFromBytes(base)) << states().lastError();
        row.poke();
        Bytes bytes = states().saveToBuffer();
        // Done after the save, so the file still carries the bad value, and before the reload,
        // which then brings back the remaining state.
        if (row.unpoke) row.unpoke();
        EXPECT_TRUE(states().loadFromBytes(base)) << states().lastError();
        return bytes;
    }

    // Each row's file is refused with its chunk and field named, the machine left as it was.
    static void expectRefused(const std::vector<Row>& rows, const Bytes& base) {
        // The rows share one machine. A fatal check leaves this function at that row, so the rows
        // after it are not tried, while an EXPECT lets the loop go on.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const Bytes hostile = hostileFile(row, base);
            ASSERT_TRUE(states().loadFromBytes(base)) << states().lastError();
            // The later comparison is between two saves of the same machine, one just before the
            // refused load and one just after it. It therefore does not depend on a loaded state
            // being saved again byte for byte as it was in the base.
            const Bytes before = states().saveToBuffer();
            EXPECT_FALSE(states().loadFromBytes(hostile, "hostile.c64s"));
            // The text is read in the checks below before the machine is saved again, so it is
            // still the message of the refused load.
            const std::string& message = states().lastError();
            EXPECT_NE(message.find(std::string("the ") + row.tag + " chunk"), std::string::npos) << message;
            EXPECT_NE(message.find(row.field), std::string::npos) << message;
            // The first chunk is refused before anything changes; a later one after the rollback.
            if (std::string(row.tag) != "SYS0") {
                EXPECT_NE(message.find("the machine was left as it was"), std::string::npos) << message;
            }
            // The helper's result is text about the chunks that differ, so a failure shows which
            // part the rollback did not restore. Empty text means that the two saves agree.
            EXPECT_EQ(differingChunks(states().saveToBuffer(), before), "");
        }
    }

    static ScratchDir* dir;
    static BootedMachine* machine;
    static bool ready;
    static Bytes* good;
};

ScratchDir* HostileMachineState::dir = nullptr;
BootedMachine* HostileMachineState::machine = nullptr;
bool HostileMachineState::ready = false;
Bytes* HostileMachineState::good = nullptr;

TEST_F(HostileMachineState, MachineMediaInputAndBusFieldsAreRefused) {
    const std::vector<Row> rows = {
        {"a third video standard", "SYS0", "video standard", {}, [](StateFile& f) { payloadOf(f, "SYS0").at(4) = 2; }},
        {"a third SID model", "SYS0", "SID model", {}, [](StateFile& f) { payloadOf(f, "SYS0").at(5) = 2; }},
        {"a drive list of 255 slots", "SYS0", "drive slot count", {}, [](StateFile& f) { payloadOf(f, "SYS0").at(10) = 255; }},
        {"a drive of a fourth model", "SYS0", "drive list", {},
         [](StateFile& f) {
             // An empty slot takes one byte, its presence flag. Starting at 11, the eight slots 0
             // to 7 bring the offset to 19, device 8's presence byte, and its model follows at 20.
             Bytes& p = payloadOf(f, "SYS0");
             size_t at = 11;  // the slots before device 8 are empty
             for (int slot = 0; slot < 8; ++slot) at += 1;
             p.at(at + 1) = 4;
         }},
        {"a program count-down past its start", "MED0", "program count-down",
         [] { parts().mediaManager->autoloadCountdown = MediaManager::kAutoloadPasses + 1; }, {}},
        {"a program image longer than a program file", "MED0", "program image",
         [] { parts().mediaManager->programImage.assign(MediaManager::kMaxProgramFileSize + 1, 0xEA); }, {}},
        {"a waiting program image that runs past $FFFF", "MED0", "program image",
         [] {
             // The image's first two bytes are its load address, low byte first, here $FFF8.
             // Sixteen bytes from there would end at $10007, eight of them past $FFFF. The two
             // flags mark the image as still waiting to go into memory, which is the case this row
             // is about.
             MediaManager& media = *parts().mediaManager;
             media.programImage = {0xF8, 0xFF};
             media.programImage.resize(2 + 16, 0xEA);
             media.programPending = true;
             media.programInjected = false;
         }, {}},
        {"a drive list from device 0 to 255", "MED0", "drive list's first or last device", {},
         [](StateFile& f) {
             // The list opens with its first and last device number, one byte each. The first
             // device's presence byte and model come after them, at offsets 2 and 3, which the
             // next row relies on.
             Bytes& p = payloadOf(f, "MED0");
             const size_t at = mediaDriveListAt(p);
             p.at(at) = 0;
             p.at(at + 1) = 255;
         }},
        {"a drive of a fourth model", "MED0", "drive model", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "MED0");
             p.at(mediaDriveListAt(p) + 3) = 4;  // device 8's model, after its presence byte
         }},
        {"a disk in a drive that is not there", "MED0", "disk entry", {},
         [](StateFile& f) {
             // Device 11's entry ends the list: no drive, model 0, its disk flag, an empty path.
             Bytes& p = payloadOf(f, "MED0");
             // Counted back from the end: two bytes that follow the list, four for the length of
             // the empty path, then the flag itself. In a payload of 100 bytes that is offset 93.
             // The entry's presence byte stays 0, so the disk belongs to no drive.
             p.at(p.size() - 2 - 4 - 1) = 1;
         }},
        {"an REU of a ninth model", "MED0", "REU model", [] { parts().mediaManager->reuSizeCode = 9; }, {}},
        {"a joystick port switched 2", "INPT", "joystick port switch", {}, [](StateFile& f) { payloadOf(f, "INPT").at(4) = 2; }},
        {"a joystick key past the host's keys", "INPT", "joystick key", {},
         [](StateFile& f) { putU32(payloadOf(f, "INPT"), 6, 0x7FFFFFFF); }},
        {"a negative joystick key", "INPT", "joystick key", {}, [](StateFile& f) { putU32(payloadOf(f, "INPT"), 10, 0xFFFFFFFF); }},
        {"a seventh bus state", "IEC0", "bus state", {}, [](StateFile& f) { payloadOf(f, "IEC0").at(4) = 6; }},
        {"a talker at device 40", "IEC0", "talker's device number", {}, [](StateFile& f) { putU32(payloadOf(f, "IEC0"), 9, 40); }},
        {"a listener at device -7", "IEC0", "listener's device number", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "IEC0");
             // The listener count is at 13 and the four-byte numbers start at 14. The row needs an
             // empty list, because it sets the count to 1 and inserts a single number.
             ASSERT_EQ(p.at(13), 0) << "the machine has a listener already";
             p.at(13) = 1;
             // -7 as a 32-bit number, low byte first: 0xFFFFFFF9. The count and the inserted bytes
             // must go together, or the fields behind the list would be read four bytes out of
             // place and the refusal might name one of them.
             const Bytes number = {0xF9, 0xFF, 0xFF, 0xFF};
             p.insert(p.begin() + 14, number.begin(), number.end());
         }},
        {"a device listed twice", "IEC0", "device list", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "IEC0");
             // The count byte comes first, then entries of seven bytes that begin with the
             // four-byte device number. The second entry therefore starts at at + 1 + 7, and it is
             // given the first one's number. The next row reaches the third entry at at + 1 + 14.
             const size_t at = busDeviceListAt(p);
             ASSERT_EQ(p.at(at), 3) << "three drives on the bus";
             putU32(p, at + 1 + 7, u32At(p, at + 1));
         }},
        {"a device at 31", "IEC0", "device list", {},
         [](StateFile& f) { putU32(payloadOf(f, "IEC0"), busDeviceListAt(payloadOf(f, "IEC0")) + 1 + 14, 31); }},
        {"a drive clock two machine cycles ahead", "IEC0", "drive clock phase", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "IEC0");
             // The chunk ends with a four-byte phase for each of the three drives and then the
             // four-byte deferred count. Sixteen bytes from the end is thus the first drive's
             // phase, here the largest positive 32-bit value. The next row sets the last drive's
             // phase, eight bytes from the end, to the most negative one.
             putU32(p, p.size() - 4 - 12, 0x7FFFFFFF);
         }},
        {"a drive clock far behind", "IEC0", "drive clock phase", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "IEC0");
             putU32(p, p.size() - 4 - 4, 0x80000000);
         }},
        {"more deferred cycles than a drive may owe", "IEC0", "deferred drive cycle count", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "IEC0");
             // One more than the limit, the smallest count that has to be refused.
             putU32(p, p.size() - 4, IECDriveClock::kMaxDeferredCycles + 1);
         }},
        {"a serial decoder at a negative bit", "CI2X", "decoder bitCount",
         [] { parts().cia2->decoder.bitCount = -1; }, {}},
        {"a serial decoder at device $40", "CI2X", "decoder device",
         [] { parts().cia2->decoder.device = 0x40; }, {}},
        {"a serial decoder at secondary address $20", "CI2X", "decoder secondary",
         [] { parts().cia2->decoder.secondary = 0x20; }, {}},
        {"an REU RAM half the unit's", "REU0", "REU RAM size",
         [] { parts().reu->ram.resize(parts().reu->ram.size() / 2); }, {}},
        {"an REU RAM of no unit's size", "REU0", "REU RAM size", [] { parts().reu->ram.resize(100000); }, {}},
        {"an REU bank past the unit's bank bits", "REU0", "REU bank register", [] { parts().reu->reuBank = 0xF8; }, {}},
        {"an REU reload bank past the unit's bank bits", "REU0", "REU bank register", [] { parts().reu->startBank = 0x08; }, {}},
        {"REU interrupt mask bits the chip has not", "REU0", "REU interrupt mask", [] { parts().reu->irqMask = 0xFF; }, {}},
        {"REU address control bits the chip has not", "REU0", "REU address control",
         [] { parts().reu->addressControl = 0x3F; }, {}},
        {"an REU transfer flag of 2", "REU0", "REU transfer flag", {},
         [](StateFile& f) { payloadOf(f, "REU0").at(payloadOf(f, "REU0").size() - 6) = 2; }},
        {"an REU transfer in a seventh phase", "REU0", "REU transfer phase", {},
         [](StateFile& f) { payloadOf(f, "REU0").at(payloadOf(f, "REU0").size() - 5) = 7; }},
    };
    expectRefused(rows, *good);
}

// Where the user has the ports: switches, keys, the joysticks CIA1 reads, and the pads on them.
std::string portsOf(const InputManager& input, const CIA1& cia) {
    // The ports are written out as text, so that two moments can be compared with one EXPECT_EQ
    // and a failure shows both in readable form. Of the keys, up and fire stand for the whole
    // binding.
    std::string text;
    for (size_t i = 0; i < 2; ++i) {
        const JoystickBinding& keys = input.bindings[i];
        text += "port " + std::to_string(i + 1) + (input.portEnabled[i] ? " on" : " off") + ", keys " +
                std::to_string(keys.up) + " " + std::to_string(keys.fire) + ", pad " +
                std::to_string(input.portControllerIds[i]) + ", joystick ";
        const Joystick* joystick = input.joysticks[i].get();
        // A port may have no joystick object; it is reported as such and the loop moves on before
        // the pointer would be used.
        if (joystick == nullptr) {
            text += "none; ";
            continue;
        }
        // Compares addresses, not values: CIA1 must point at this very joystick object. A load
        // that made a new object without wiring it up would show here even if both read the same.
        text += (i == 0 ? cia.joystick1 : cia.joystick2) == joystick ? "in CIA1" : "not in CIA1";
        text += " reading " + std::to_string(joystick->state()) + "; ";
    }
    return text;
}

// A state's input chunk names the ports' switches and keys, never a host's pads: a file refused after
// it changes none of that, and one taken switches and binds the ports as it says while the pads stay
// where the user put them (here swapped from where plugging them in put them).
TEST_F(HostileMachineState, RefusedLoadLeavesThePortsAndPadsAsTheUserHasThem) {
    ASSERT_TRUE(states().loadFromBytes(*good)) << states().lastError();
    InputManager& input = *parts().inputManager;
    VirtualPads pads(input);
    // Virtual pads depend on what the host's SDL offers, so their absence skips the test through
    // the prerequisite helper instead of failing it.
    if (!pads.ok) SKIP_FOR_WANT_OF(std::string("SDL's virtual game controllers: ") + SDL_GetError());
    const int32_t first = pads.id(0), second = pads.id(1);
    // Plugging in left the second pad on the first port. After the swap the first port has the
    // first pad, an arrangement that a rollback could not reach by merely plugging the pads in
    // again.
    ASSERT_EQ(input.portControllerIds[0], second);
    input.swapPortControllers();
    input.setBindingsForPort(1, JoystickBinding{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D,
                                                SDL_SCANCODE_SPACE});
    // The lines are active low: 0xEF is 1110 1111 in binary, with bit 4, fire, held down. portsOf
    // prints it as 239, so a joystick reset to its idle value would be noticed.
    input.joysticks[0]->setState(0xEF);  // the fire button its pad last read
    // Both records are taken after the swap, the new keys and the pressed button, so they describe
    // the user's arrangement and not that of the loaded state.
    const std::string users = portsOf(input, *parts().cia1);
    const Bytes before = states().saveToBuffer();

    // Both ports switched off and port 1's up key moved to Q; then a later chunk refused.
    StateFile file = StateFile::parse(before);
    Bytes& ports = payloadOf(file, "INPT");
    // Offsets 4 and 5 are the switches of ports 1 and 2. The keys start at 6, with port 1's up key
    // first.
    ports.at(4) = 0, ports.at(5) = 0;
    putU32(ports, 6, SDL_SCANCODE_Q);
    // Built before the REU0 chunk is damaged, so this copy differs from the user's state in its
    // input chunk alone and can be loaded further down.
    const Bytes switched = file.build();
    // The same file now also has a transfer flag of 2 in REU0. Its input chunk is still well
    // formed, so the refusal comes from a later chunk and the port changes have to be taken back.
    payloadOf(file, "REU0").at(payloadOf(file, "REU0").size() - 6) = 2;
    EXPECT_FALSE(states().loadFromBytes(file.build(), "hostile.c64s"));
    EXPECT_NE(states().lastError().find("the REU0 chunk"), std::string::npos) << states().lastError();
    EXPECT_EQ(portsOf(input, *parts().cia1), users);
    EXPECT_EQ(differingChunks(states().saveToBuffer(), before), "");

    // The counterpart to the refusal: the same port changes are now accepted. This shows that the
    // unchanged ports above came from the rollback and not from an input chunk that has no effect.
    ASSERT_TRUE(states().loadFromBytes(switched)) << states().lastError();
    EXPECT_FALSE(input.portEnabled[0]);
    EXPECT_FALSE(input.portEnabled[1]);
    // A port that is switched off is taken off CIA1 altogether, so its pointer is null.
    EXPECT_EQ(parts().cia1->joystick1, nullptr);
    EXPECT_EQ(input.bindings[0].up, SDL_SCANCODE_Q);
    EXPECT_EQ(input.portControllerIds[0], first);
    EXPECT_EQ(input.portControllerIds[1], second);
    // The machine is shared with the other tests, so the switched-off ports and the Q key are
    // replaced with the suite's saved moment.
    ASSERT_TRUE(states().loadFromBytes(*good)) << states().lastError();
}

TEST_F(HostileMachineState, DriveFieldsAreRefused) {
    const std::vector<Row> rows = {
        {"a 1541 head past the last half-track", "D541", "head's half-track",
         [] { d1541()->surface().halfTrack = 90, d1541()->surface().trackIndex = 45; }, {}},
        {"a 1541 head off the track its half-track lies on", "D541", "head's track",
         [] { d1541()->surface().trackIndex += 1; }, {}},
        {"a fifth density zone", "D541", "density zone", [] { d1541()->surface().density = 4; }, {}},
        {"a cell clock past the slowest zone's cell", "D541", "head's cell clock", [] { d1541()->surface().cellClock = 200; }, {}},
        {"a head past the longest track", "D541", "head's place on the track",
         [] { d1541()->surface().bitPosition = 0x7FFFFFFF; }, {}},
        {"a bit counter past a byte", "D541", "head's bit counter", [] { d1541()->surface().bitCounter = 8; }, {}},
        {"a head travelling from below track 1", "D541", "head's travel position", [] { d1541()->surface().headUnits = -1; }, {}},
        {"a head travelling past the stop", "D541", "head's travel target",
         [] { d1541()->surface().targetUnits = 84 * GCRDiskSurface::kHalfTrackCycles; }, {}},
        {"a fifth stepper phase", "D541", "stepper phase origin", [] { d1541()->surface().phaseOrigin = 4; }, {}},
        {"a 1541 head on a third side", "D541", "head's side", [] { d1541()->surface().side = 2; }, {}},
        {"a written track in a slot the drive has not", "D541", "written track's slot", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "D541");
             const size_t at = writtenTrackAt(p);
             // The slot number takes two bytes, low byte first, so 84 is written as 84 and 0. The
             // zone byte after it, at + 2, is what the next row changes.
             p.at(at) = 84, p.at(at + 1) = 0;
         }},
        {"a written track of a fifth zone", "D541", "written track's zone", {},
         [](StateFile& f) { payloadOf(f, "D541").at(writtenTrackAt(payloadOf(f, "D541")) + 2) = 4; }},
        {"the chips trailing the processor by a whole second", "D541", "chips' trailing cycle count",
         [] { d1541()->chips.trailing = 1000000; }, {}},
        {"the chips leading by more than an instruction", "D541", "chips' leading cycle count", [] { d1541()->chips.lead = 40; }, {}},
        {"the serial VIA in the disk VIA's role", "D541", "VIA's role", [] { d1541()->serialVia().role = 2; }, {},
         [] { d1541()->serialVia().role = 1; }},
        {"a serial VIA 9 bits into its byte", "D541", "serial VIA's shift count", [] { d1541()->serialVia().shiftCount = 9; }, {}},
        {"an interrupt from a chip the 1541 has not", "D541", "interrupt line's sources",
         [] { d1541()->processor().irqLine->raise(0x80); }, {}},
        {"a track shown past the last", "D541", "track shown", [] { d1541()->shownTrack = 42; }, {}},
        {"a 1541 RAM of 4 KB", "D541", "drive RAM size", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "D541");
             // The RAM's place depends on what is stored before it, so it is searched for: two
             // neighbouring 32-bit values of 0x800, the 1541's 2 KB. The first becomes 0x1000 and
             // the second keeps its value. The return ends the search at the first match, and the
             // bound leaves room for both reads.
             for (size_t at = 0; at + 8 <= p.size(); ++at) {
                 if (u32At(p, at) == 0x800 && u32At(p, at + 4) == 0x800) return putU32(p, at, 0x1000);
             }
             ADD_FAILURE() << "no RAM size in the chunk";
         }},
        {"a 1541 chunk for device 9, a 1571", "D541", "drive model", {}, [](StateFile& f) { payloadOf(f, "D541").at(4) = 9; }},
        {"a 1541 processor counting down 50 cycles", "D541", "", [] { d1541()->processor().cyclesLeft = 50; }, {}},
        // A count the chips have yet to hear of ran the drive's chips one step of four billion cycles.
        {"a 1541 processor whose chips are a whole count behind", "D541", "cycleMark",
         [] { d1541()->processor().cycleMark = d1541()->processor().totalCycles + 1; }, {}},
        {"a 1571 processor whose chips are a whole count behind", "D157", "cycleMark",
         [] { d1571()->processor().cycleMark = d1571()->processor().totalCycles + 1; }, {}},
        {"a 1581 processor whose chips are a whole count behind", "D158", "cycleMark",
         [] { d1581()->processor().cycleMark = d1581()->processor().totalCycles - 1000000000; }, {}},
        {"a 1571 disk of three sides", "D157", "disk side count", {}, [](StateFile& f) { payloadOf(f, "D157").at(5) = 3; }},
        {"a 1571 head on a third side", "D157", "head's side", [] { d1571()->surface().side = 2; }, {}},
        {"a fourth 1571 error", "D157", "last error", [] { d1571()->lastError = 3; }, {}},
        {"a sixth 1571 status", "D157", "drive status", [] { d1571()->driveStatus = DriveStatus(5); }, {}},
        {"a secondary address past a byte", "D157", "secondary address", [] { d1571()->secondaryAddress = 256; }, {}},
        {"a 1571 VIA 8 bits into its byte", "D157", "VIA's shift count",
         [] { d1571()->memoryMap().via1.shiftInCount = 8; }, {}},
        {"a 1571 CIA 8 bits into its byte", "D157", "CIA's shift count",
         [] {
#ifdef BRINVALE_EARLY
             // The two programs keep this counter under different member names, while the row's
             // expected text is the same for both. A renamed member needs its own branch changed
             // here and in the 1581 row below.
             d1571()->memoryMap().cia.bitCount = 8;
#else
             d1571()->memoryMap().cia.shiftCount = 8;
#endif
         },
         {}},
        {"a controller sector of 2 KB", "D157", "controller's sector length",
         [] { d1571()->memoryMap().fdc.sectorLength = 2048; }, {}},
        {"a controller index past its sector", "D157", "controller's data index",
         [] {
             // The bad index is taken from the sector length of the saved moment, so the row holds
             // for whatever length that is: with 512 bytes the index becomes 513. It is one more
             // than the length, because an index equal to the length can mean that the sector has
             // been used up. The cast is needed since the sum is an int.
             FDC177x& fdc = d1571()->memoryMap().fdc;
#ifdef BRINVALE_EARLY
             fdc.index = uint16_t(fdc.sectorLength + 1);
#else
             fdc.dataIndex = uint16_t(fdc.sectorLength + 1);
#endif
         },
         {}},
        {"a controller counting down for a second", "D157", "controller's countdown",
         [] {
#ifdef BRINVALE_EARLY
             d1571()->memoryMap().fdc.countdown = 1000000;
#else
             d1571()->memoryMap().fdc.busyCountdown = 1000000;
#endif
         },
         {}},
        {"a fifth controller command type", "D157", "controller's command type",
         [] {
#ifdef BRINVALE_EARLY
             d1571()->memoryMap().fdc.type = 5;
#else
             d1571()->memoryMap().fdc.activeType = 5;
#endif
         },
         {}},
        {"a 1571 track shown past the last", "D157", "track shown", [] { d1571()->shownTrack = 200; }, {}},
        {"a 1581 head on a third side", "D158", "head's side",
         [] {
#ifdef BRINVALE_EARLY
             // One program keeps the side in the drive object and the other in its mechanics
             // member; the message must speak of the head's side in both.
             d1581()->side = 2;
#else
             d1581()->mechanics.side = 2;
#endif
         },
         {}},
        {"a 1581 status past the last", "D158", "drive status",
         [] {
#ifdef BRINVALE_EARLY
             d1581()->status = 7;
#else
             d1581()->diskLoaded = 7;
#endif
         },
         {}},
        {"a 1581 CIA 8 bits into its byte", "D158", "CIA's shift count",
         [] {
#ifdef BRINVALE_EARLY
             d1581()->memoryMap().cia.bitCount = 8;
#else
             d1581()->memoryMap().cia.shiftCount = 8;
#endif
         },
         {}},
        {"a 1581 controller index past its sector", "D158", "controller's data index",
         [] {
             FDC177x& fdc = d1581()->memoryMap().fdc;
#ifdef BRINVALE_EARLY
             fdc.index = uint16_t(fdc.sectorLength + 1);
#else
             fdc.dataIndex = uint16_t(fdc.sectorLength + 1);
#endif
         },
         {}},
        {"an interrupt from a chip the 1581 has not", "D158", "interrupt line's sources",
         [] { d1581()->processor().irqLine->raise(0x02); }, {}},
        {"a 1581 RAM of 4 KB", "D158", "drive RAM size", {},
         [](StateFile& f) {
             Bytes& p = payloadOf(f, "D158");
             // The same search as for the 1541, with the 1581's 8 KB: two neighbouring values of
             // 0x2000, the first of which becomes 0x1000.
             for (size_t at = 0; at + 8 <= p.size(); ++at) {
                 if (u32At(p, at) == 0x2000 && u32At(p, at + 4) == 0x2000) return putU32(p, at, 0x1000);
             }
             ADD_FAILURE() << "no RAM size in the chunk";
         }},
    };
    expectRefused(rows, *good);
}

// The mapper's own chunk is the last thing in "CART": the offset of its first field.
size_t mapperFieldsAt(const Bytes& cart, const char* tag) {
    // Searches backwards for a chunk header, a four-byte tag and a four-byte length. The payload
    // must have at least eight bytes, or the unsigned start would wrap round.
    for (size_t at = cart.size() - 8; at > 0; --at) {
        if (std::string(cart.begin() + std::ptrdiff_t(at), cart.begin() + std::ptrdiff_t(at + 4)) == tag &&
            at + 8 + u32At(cart, at + 4) == cart.size())
            return at + 12;
    }
    ADD_FAILURE() << "no " << tag << " chunk in CART";
    return 0;
}

// The machine with a cartridge of the hardware type in (two 8 KB banks at $8000), run for a frame,
// saved; empty when the type is not taken.
// Two 8 KB banks at $8000, or one for a kind that has a single bank.
Bytes withCartridge(BootedMachine& machine, const ScratchDir& dir, uint16_t type) {
    MediaManager& media = *machine.parts().mediaManager;
    // Expects no cartridge in the machine: with one attached the loop would not run, and the old
    // cartridge would be saved under the new type's name. Callers therefore load the good state
    // first and detach afterwards. A type that refuses two banks is tried again with one, and the
    // second image overwrites the first file.
    for (uint16_t banks = 2; banks > 0 && !media.cartridgeAttached; --banks) {
        CrtWriter image;
        image.hardwareType(type).lines(0, 1);
        // The pattern's seed depends on the bank and the type, so the two banks hold different
        // data: for type 5 the seeds are 5 and 21.
        for (uint16_t bank = 0; bank < banks; ++bank) image.chip(bank, 0x8000, CrtWriter::pattern(8192, uint8_t(bank * 16 + type)));
        const std::string path = dir.file("type" + std::to_string(type) + ".crt");
        image.writeTo(path);
        media.cartridgePath = path;
        media.attachCartridge();
    }
    if (!media.cartridgeAttached) return {};
    machine.session->runFrame();
    return stateManagerOf(*machine.computer).saveToBuffer();
}

TEST_F(HostileMachineState, CartridgeFieldsAreRefused) {
    struct CartRows {
        uint16_t type;
        std::vector<Row> rows;
    };
    // A one-byte mapper chunk's byte.
    const auto lastByte = [](const char* tag, uint8_t value) {
        // The tag and the value are captured by copy, because the returned function runs long
        // after lastByte has finished.
        return [tag, value](StateFile& f) {
            Bytes& p = payloadOf(f, "CART");
            // Makes sure that the mapper's fields are a single byte at the very end. Otherwise
            // back() would be some other field, and the row would test something it does not name.
            ASSERT_EQ(mapperFieldsAt(p, tag), p.size() - 1);
            p.back() = value;
        };
    };
    const std::vector<CartRows> kinds = {
        {0,
         {{"a bank the image has not", "CART", "bank", [] { parts().cartridge->currentBank = 7; }, {}},
          {"a fifth wiring mode", "CART", "wiring mode", {}, [](StateFile& f) { payloadOf(f, "CART").at(5) = 9; }},
          {"the kind of another hardware type", "CART", "cartridge kind", {},
           [](StateFile& f) { payloadOf(f, "CART").at(6) = 5; }},
          {"RAM on a cartridge without", "CART", "cartridge RAM",
           [] {
               // The flag and the 8 KB are set together, so the chunk agrees with itself and the
               // one thing wrong is that this kind of cartridge has no RAM.
               parts().cartridge->hasRam = true;
               parts().cartridge->cartRam.assign(8192, 0);
           },
           {}},
          {"nine freeze writes still to come", "CART", "freeze's pending write count",
           [] { parts().cartridge->mapper->freezeWritesLeft = 9; }, {}}}},
        {5, {{"an Ocean bank past the register's bits", "CART", "bank register", {}, lastByte("OCN0", 0x20)}}},
        {6,
         {{"a fourth Expert switch position", "CART", "switch position", {},
           [](StateFile& f) {
               Bytes& p = payloadOf(f, "CART");
               // The last six bytes hold the switch position first and end with the four-byte
               // freeze countdown, which the next row sets to 100.
               p.at(p.size() - 6) = 3;
           }},
          {"an Expert freeze counting from 100", "CART", "freeze countdown", {},
           [](StateFile& f) { putU32(payloadOf(f, "CART"), payloadOf(f, "CART").size() - 4, 100); }}}},
        {10, {{"an Epyx ROM shown for ever", "CART", "ROM countdown", {},
               [](StateFile& f) {
                   Bytes& p = payloadOf(f, "CART");
                   // The countdown is two bytes wide and stands just before the chunk's last byte;
                   // both are filled, giving 65535.
                   p.at(p.size() - 3) = 0xFF, p.at(p.size() - 2) = 0xFF;
               }}}},
        {19, {{"a Magic Desk bank with the switch-off bit", "CART", "bank register", {},
               [](StateFile& f) {
                   Bytes& p = payloadOf(f, "CART");
                   p.at(p.size() - 2) = 0x80;
               }}}},
        {32,
         {{"an EasyFlash bank past 63", "CART", "bank register",
           [] { dynamic_cast<EasyFlashMapper&>(*parts().cartridge->mapper).bank = 0x40; }, {}}}},
        {45, {{"a fourth Freeze Frame mode", "CART", "freezer mode", {}, lastByte("FZFM", 9)}}},
    };
    ScratchDir cartridges;
    for (const CartRows& kind : kinds) {
        SCOPED_TRACE("hardware type " + std::to_string(kind.type));
        // Brings back the machine without a cartridge, which withCartridge needs to start from.
        ASSERT_TRUE(states().loadFromBytes(*good)) << states().lastError();
        // Each kind has a base of its own, since its rows poke or patch the mapper that this very
        // cartridge brought in.
        const Bytes base = withCartridge(*machine, cartridges, kind.type);
        ASSERT_FALSE(base.empty()) << parts().mediaManager->lastMessage;
        expectRefused(kind.rows, base);
        // The refused loads leave the base's cartridge in the port, so it is taken out before the
        // next kind and before the next test.
        parts().mediaManager->detachCartridge();
    }
}

// The port's bank must be one the image holds, whatever the mapper: a state of a cartridge whose
// bank byte says 200 is refused naming the field. The image an insertion refuses is refused the same
// way, its reason said once (the line's one "Error:" is the message's own).
TEST_F(HostileMachineState, CartridgePortBankAndImageAreRefusedSayingWhyOnce) {
    // The second packet's offset in the expected message follows from the file's layout: 64 bytes
    // of file header, 16 of packet header and 8192 of data make 8272, which is $2050.
    const Bytes refusedImage = CrtWriter().chip(0, 0x8000, Bytes(8192, 1)).chip(256, 0x8000, Bytes(8192, 2)).bytes();
    Bytes cutImage = CrtWriter().chip(0, 0x8000, Bytes(8192, 1)).bytes();
    // The whole image is 64 + 16 + 8192 = 8272 bytes, and 4176 are left. The packet's header still
    // announces 8192 bytes of data, the payloadLen the expected message quotes.
    cutImage.resize(cutImage.size() - 4096);
    ScratchDir cartridges;
    for (const uint16_t type : {0, 5, 19, 32, 36}) {
        SCOPED_TRACE("hardware type " + std::to_string(type));
        ASSERT_TRUE(states().loadFromBytes(*good)) << states().lastError();
        const Bytes base = withCartridge(*machine, cartridges, type);
        ASSERT_FALSE(base.empty()) << parts().mediaManager->lastMessage;
        // Here the field text is a longer piece of the message, with the value and the reason in
        // it, so a change of the wording or of the poked 200 has to be made in both places.
        std::vector<Row> rows = {{"a port bank of 200", "CART", "its field bank holds 200, a bank the image does not hold",
                                  [] { parts().cartridge->currentBank = 200; }, {}}};
        // The expected reason speaks of a cartridge with bank 0 only, which fits type 0, so the
        // two image rows are added for that type alone. Their pokes refer to the images declared
        // above the loop, which outlive the rows.
        if (type == 0) {
            rows.push_back({"an image an insertion refuses", "CART",
                            "its field cartridge image is refused: CHIP packet 2 (offset $2050, bank 256, 8 KB at "
                            "$8000): bank 256 is not one this cartridge has: it has bank 0 only",
                            [&] { parts().cartridge->image = refusedImage; }, {}});
            rows.push_back({"an image cut inside its packet", "CART",
                            "its field cartridge image cannot be read (Unable to load ROM CHIP as it's larger than "
                            "ROM data size! payloadLen=8192)",
                            [&] { parts().cartridge->image = cutImage; }, {}});
        }
        expectRefused(rows, base);
        for (const Row& row : rows) {
            // The file is made a second time because expectRefused keeps its own copy. The load
            // must fail again, so that lastError holds this row's message when it is searched for
            // the word.
            const Bytes hostile = hostileFile(row, base);
            EXPECT_FALSE(states().loadFromBytes(hostile, "hostile.c64s"));
            EXPECT_EQ(states().lastError().find("Error"), std::string::npos) << states().lastError();
        }
        parts().mediaManager->detachCartridge();
    }
}

}  // namespace
