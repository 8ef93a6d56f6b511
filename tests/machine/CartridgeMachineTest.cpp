/*
 * Runs whole machines with cartridges plugged in and checks attaching, ejecting, refused images,
 * saved states, buttons and ticking. Images are built in memory, written to a scratch directory
 * and attached by path, the way the media manager takes them. Many checks compare the complete
 * saved state or the mapper's address before and after a step, which shows whether the running
 * cartridge was really left alone. The button and tick tests instead install their own mapper
 * classes directly into the cartridge port.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cartridge/GenericMapper.h"
#include "cartridge/IHasButton.h"
#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/CrtWriter.h"
#include "tests/support/UnsupportedKind.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes romFile(const char* name) {
    const std::string text = readWholeFile(BootedMachine::romPath(name));
    return Bytes(text.begin(), text.end());
}

// An 8K cartridge without the start signature: the KERNAL boots BASIC with ROML in the map.
CrtWriter plainEightK() { return CrtWriter().chip(0, 0x8000, CrtWriter::pattern(8192, 0x33)); }

// A 16K cartridge whose ROMH is the BASIC ROM, so the machine still reaches READY with it.
CrtWriter basicSixteenK() {
    Bytes chip = CrtWriter::pattern(8192, 0x44);
    const Bytes basic = romFile("basic_generic.rom");
    chip.insert(chip.end(), basic.begin(), basic.end());
    return CrtWriter().lines(0, 0).chip(0, 0x8000, chip);
}

struct CartridgeMachine {
    CartridgeMachine() : media(*machine.parts().mediaManager), memory(*machine.parts().memory) {
        stateManagerOf(*machine.computer);
    }

    // Returns whether a cartridge is in the port, not whether this image was taken: after a
    // refusal an earlier cartridge stays attached and the result is still true. It therefore
    // proves success only when the port was empty before, as it is for the callers here.
    bool attach(const CrtWriter& image, const std::string& name) {
        const std::string path = dir.file(name);
        image.writeTo(path);
        media.cartridgePath = path;
        media.attachCartridge();
        return media.cartridgeAttached;
    }

    ScratchDir dir;
    BootedMachine machine{"PAL"};
    // These references are bound to parts of the machine, so they must stay declared after it;
    // members are initialised in declaration order.
    MediaManager& media;
    Memory& memory;
};

TEST(CartridgeMachine, EightKRunsAlongsideBasicAndEjectReturnsToReady) {
    CartridgeMachine m;
    ASSERT_TRUE(m.attach(plainEightK(), "plain.crt"));
    ASSERT_GT(m.machine.bootToReady(), 0);
    EXPECT_EQ(m.memory.dmaRead(0x8000), 0x33);
    EXPECT_EQ(m.memory.dmaRead(0x8001), 0x3A);

    m.media.detachCartridge();
    EXPECT_FALSE(m.media.cartridgeAttached);
    EXPECT_EQ(m.machine.parts().cartridge->mapper, nullptr);
    ASSERT_GT(m.machine.bootToReady(), 0);
    // Compared with the RAM underneath and not with a fixed number, because what the boot leaves
    // at that address is not known here.
    EXPECT_EQ(m.memory.dmaRead(0x8000), m.memory.ram[0x8000]);
}

// Whatever is wrong with an image, the running machine's whole state stays byte for byte.
TEST(CartridgeMachine, RefusedImagesLeaveTheRunningMachineUntouched) {
    CartridgeMachine m;
    ASSERT_TRUE(m.attach(basicSixteenK(), "running.crt"));
    ASSERT_GT(m.machine.bootToReady(), 0);
    const std::string running = m.media.cartridgePath;
    StateManager& states = stateManagerOf(*m.machine.computer);
    const CartridgeMapper* mapper = m.machine.parts().cartridge->mapper.get();

    Bytes truncated = plainEightK().bytes();
    // The single ROM packet alone holds 8192 bytes, so a cut at 3000 falls inside its data while
    // the headers stay whole.
    truncated.resize(3000);
    struct Case {
        const char* name;
        std::string path;
    };
    const std::string cut = m.dir.file("cut.crt");
    CrtWriter::writeBytes(cut, truncated);
    const std::string empty = m.dir.file("empty.crt");
    CrtWriter::writeBytes(empty, {});
    std::vector<Case> cases = {{"truncated", cut}, {"empty", empty}, {"missing", m.dir.file("missing.crt")}};
    // With no unsupported type to be had, the case is left out and the other three still run.
    if (const std::optional<uint16_t> missing = unsupportedHardwareType()) {
        const std::string unsupported = m.dir.file("unsupported.crt");
        plainEightK().hardwareType(*missing).writeTo(unsupported);
        cases.push_back({"kind without a mapper class", unsupported});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = states.saveToBuffer();
        m.media.cartridgePath = c.path;
        testing::internal::CaptureStderr();
        m.media.attachCartridge();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.path), std::string::npos) << err;
        // The whole of the error output must be the one message plus its line end, so a second
        // line printed on the way would fail here.
        EXPECT_EQ(m.media.lastMessage + "\n", err);
        EXPECT_TRUE(m.media.cartridgeAttached);
        EXPECT_EQ(m.media.cartridgePath, running);
        // Compares the object's address: a mapper rebuilt with equal contents would not do, it has
        // to be the same one.
        EXPECT_EQ(m.machine.parts().cartridge->mapper.get(), mapper);
        EXPECT_TRUE(states.saveToBuffer() == before);
    }
    m.machine.session->runFrame();
    EXPECT_GE(m.machine.readyRow(), 0);
}

TEST(CartridgeMachine, RefusedImageWithoutCartridgeKeepsThePath) {
    CartridgeMachine m;
    Bytes truncated = plainEightK().bytes();
    truncated.resize(3000);
    const std::string testImage = m.dir.file("cut.crt");
    CrtWriter::writeBytes(testImage, truncated);
    m.media.cartridgePath = testImage;
    testing::internal::CaptureStderr();
    m.media.attachCartridge();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(testImage), std::string::npos) << err;
    EXPECT_FALSE(m.media.cartridgeAttached);
    // Unlike the refusal with a running cartridge, there is no earlier path to return to, so the
    // refused one stays.
    EXPECT_EQ(m.media.cartridgePath, testImage);
    ASSERT_GT(m.machine.bootToReady(), 0);
}

// A later chunk's refusal puts back the cartridge the file's "CART" replaced, mapper object included.
TEST(CartridgeMachine, StateWithRefusedLaterChunkKeepsTheRunningCartridge) {
    CartridgeMachine other;
    ASSERT_TRUE(other.attach(basicSixteenK(), "other.crt"));
    ASSERT_GT(other.machine.bootToReady(), 0);
    StateFile file = StateFile::parse(stateManagerOf(*other.machine.computer).saveToBuffer());
    ASSERT_GE(file.indexOf("CART"), 0);

    CartridgeMachine m;
    ASSERT_TRUE(m.attach(plainEightK(), "running.crt"));
    ASSERT_GT(m.machine.bootToReady(), 0);
    StateManager& states = stateManagerOf(*m.machine.computer);
    const CartridgeMapper* mapper = m.machine.parts().cartridge->mapper.get();
    const Bytes before = states.saveToBuffer();

    Bytes badTape;
    StateFile::appendU32(badTape, 2);
    // Appended at the end, so that the other cartridge has already replaced the running one when
    // this chunk is refused.
    file.chunks.push_back({"CASS", badTape});
    EXPECT_FALSE(states.loadFromBuffer(file.build()));
    EXPECT_EQ(m.machine.parts().cartridge->mapper.get(), mapper);
    const StateFile after = StateFile::parse(states.saveToBuffer()), expected = StateFile::parse(before);
    // The tags are matched first because the loop uses the same index into both lists; comparing
    // chunk by chunk lets a failure name the part that changed.
    ASSERT_EQ(after.tags(), expected.tags());
    for (size_t i = 0; i < after.chunks.size(); ++i) {
        EXPECT_TRUE(after.chunks[i].payload == expected.chunks[i].payload) << after.chunks[i].tag;
    }

    // The same file without the damaged chunk loads the other cartridge.
    file.chunks.pop_back();
    ASSERT_TRUE(states.loadFromBuffer(file.build())) << states.lastError();
    // The running cartridge was an 8K one, so 16K wiring can only come from the loaded file.
    EXPECT_EQ(m.machine.parts().cartridge->wiringMode, CartridgeWiringMode::SixteenK);
    m.machine.session->runFrame();
    EXPECT_TRUE(stateManagerOf(*m.machine.computer).saveToBuffer() != before);
}

TEST(CartridgeMachine, StateWithoutCartridgeEmptiesThePort) {
    CartridgeMachine bare;
    ASSERT_GT(bare.machine.bootToReady(), 0);
    const Bytes noCartridge = stateManagerOf(*bare.machine.computer).saveToBuffer();

    CartridgeMachine m;
    ASSERT_TRUE(m.attach(plainEightK(), "running.crt"));
    ASSERT_TRUE(stateManagerOf(*m.machine.computer).loadFromBuffer(noCartridge));
    EXPECT_FALSE(m.media.cartridgeAttached);
    EXPECT_EQ(m.machine.parts().cartridge->mapper, nullptr);
    // This is a plain pointer beside the owning one; left set, it would point at a mapper that is
    // gone.
    EXPECT_EQ(m.machine.parts().cartridge->tickingMapper, nullptr);
}

// A freezer-like mapper: its Freeze button asks the machine for an NMI.
class FreezeButtonMapper : public GenericMapper, public IHasButton {
public:
    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return index == 0 ? "Freeze" : ""; }
    void pressButton(int index) override {
        if (index == 0) cartridge->requestNMI();
    }
};

TEST(CartridgeMachine, MenuButtonReachesTheMapperAndRaisesOneNmi) {
    CartridgeMachine m;
    ASSERT_TRUE(m.attach(plainEightK(), "running.crt"));
    ASSERT_GT(m.machine.bootToReady(), 0);
    Cartridge& cartridge = *m.machine.parts().cartridge;
    // Takes the place of the plain mapper from the image, so the button in the snapshot can only
    // come from this class.
    cartridge.installMapper(std::make_unique<FreezeButtonMapper>());

    UIBridge& bridge = *m.machine.parts().uiBridge;
    const UiStatusSnapshot snapshot = bridge.buildSnapshot();
    ASSERT_EQ(snapshot.buttons.size(), 1u);
    EXPECT_EQ(snapshot.buttons[0].label, "Freeze");

    // The KERNAL's NMI entry goes through ($0318): count how often it is taken.
    const uint16_t counter = 0x02A7;
    // The KERNAL jumps through the vector before it saves any registers, so a bare RTI finds on
    // the stack just what the CPU pushed. INC works on memory and leaves the registers alone.
    const uint8_t handler[] = {0xEE, 0xA7, 0x02, 0x40};  // INC $02A7 / RTI
    for (size_t i = 0; i < sizeof handler; ++i) m.memory.pokeRam(uint16_t(0x02B0 + i), handler[i]);
    m.memory.pokeRam(counter, 0);
    // Low byte first: B0 and then 02 lead to $02B0, where the loop above put the handler.
    m.memory.pokeRam(0x0318, 0xB0);
    m.memory.pokeRam(0x0319, 0x02);

    UiAction press = UiAction::of(UiActionKind::PressCartridgeButton);
    press.buttonId = 0;
    m.machine.parts().emulatorUI->postAction(press);
    // Posting only queues the action; this call carries it out and so reaches pressButton before
    // the frames run.
    bridge.processCommands();
    for (int frame = 0; frame < 3; ++frame) m.machine.session->runFrame();
    // Three frames leave time for a repeated NMI to show, so a count of 1 means one press gives
    // exactly one.
    EXPECT_EQ(m.memory.ram[counter], 1);
}

// Only a mapper that asks for it is ticked, with every step's cycles.
class CountingMapper : public GenericMapper {
public:
    // Set during construction because the cartridge decides at installation whether to fill
    // tickingMapper.
    explicit CountingMapper(bool ticks) { needsTick = ticks; }
    void tick(uint32_t cycles) override { total += cycles; }
    uint64_t total = 0;
};

TEST(CartridgeMachine, RunLoopTicksOnlyMappersThatAskForIt) {
    CartridgeMachine m;
    ASSERT_TRUE(m.attach(plainEightK(), "running.crt"));
    Cartridge& cartridge = *m.machine.parts().cartridge;
    // The ticking mapper goes first, so the second round also shows that installing a quiet one
    // clears the earlier tickingMapper.
    for (bool ticks : {true, false}) {
        auto owned = std::make_unique<CountingMapper>(ticks);
        // Taken before the move, since owned is null afterwards. The cartridge then owns the
        // object, and the reference holds until the next installation replaces it.
        CountingMapper& mapper = *owned;
        cartridge.installMapper(std::move(owned));
        EXPECT_EQ(cartridge.tickingMapper, ticks ? &mapper : nullptr);
        m.machine.session->runFrame();
        if (ticks) {
            EXPECT_EQ(mapper.total, m.machine.session->lastFrameCycles);
        } else {
            EXPECT_EQ(mapper.total, 0u);
        }
    }
}

}  // namespace
