// The early CIA pair's time of day (binary fields shown in BCD, hours latch and tenths release, an
// alarm that fires when the clock arrives at it) and the ports of both chips.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Joystick.h"
#include "board/Memory.h"
#include "board/RS232Device.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "frontend/Keyboard.h"
#include "iec/IECBUS.h"
#include "tests/support/TestData.h"

namespace {

constexpr uint32_t kTenth = 98525;  // PAL

template <class Chip>
struct Rig {
    IRQLine irq;
    CPU cpu;
    Chip chip;
    uint16_t base;
    explicit Rig(uint16_t baseAddress) : base(baseAddress) {
        if constexpr (std::is_same_v<Chip, CIA1>) {
            chip.irqLine = &irq;
        } else {
            chip.cpu = &cpu;
        }
        chip.reset();
        chip.setVideoMode(VideoMode::PAL);
    }
    void write(unsigned reg, uint8_t value) { chip.writeRegister(static_cast<uint16_t>(base + reg), value); }
    uint8_t read(unsigned reg) { return chip.readRegister(static_cast<uint16_t>(base + reg)); }
    void runTenths(uint32_t tenths) {
        for (uint32_t i = 0; i < tenths; ++i) chip.tick(kTenth);
    }
    // hours, minutes, seconds, tenths in BCD as a program writes them (tenths last).
    void setClock(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
        write(11, hours);
        write(10, minutes);
        write(9, seconds);
        write(8, tenths);
    }
};

struct Cia1 : Rig<CIA1> {
    Cia1() : Rig<CIA1>(0xDC00) {}
};
struct Cia2 : Rig<CIA2> {
    Cia2() : Rig<CIA2>(0xDD00) {}
};

// Runs the same check on both chips.
template <class Check>
void onBothChips(Check check) {
    {
        SCOPED_TRACE("CIA1");
        Cia1 rig;
        check(rig);
    }
    {
        SCOPED_TRACE("CIA2");
        Cia2 rig;
        check(rig);
    }
}

TEST(EarlyCiaClock, RegistersShowBinaryFieldsInBcd) {
    struct Case {
        unsigned reg;
        uint8_t written;
        uint8_t stored;
        uint8_t readBack;
    };
    const Case cases[] = {
        {9, 0x59, 59, 0x59},  {10, 0x07, 7, 0x07},  {11, 0x92, 12, 0x12}, {11, 0x23, 23, 0x23},
        {8, 0x0F, 15, 0x15},  {9, 0xFF, 85, 0x85},  {11, 0x3F, 45, 0x45}, {8, 0xF3, 3, 0x03},
    };
    onBothChips([&](auto& rig) {
        for (const Case& c : cases) {
            rig.write(c.reg, c.written);
            EXPECT_EQ(rig.chip.tod.time[c.reg - 8], c.stored) << c.reg << " " << int(c.written);
            EXPECT_EQ(rig.read(c.reg), c.readBack) << c.reg << " " << int(c.written);
            rig.read(8);  // releases what an hours read froze
        }
    });
}

// The clock counts through its carries; out-of-range fields count as their maximum and a byte of 255
// wraps without a carry.
TEST(EarlyCiaClock, TenthsCarryThroughTheDay) {
    using Time = std::array<uint8_t, 4>;  // tenths, seconds, minutes, hours
    struct Case {
        Time before;
        Time after;
    };
    const Case cases[] = {
        {{9, 59, 59, 23}, {0, 0, 0, 0}},    {{8, 0, 0, 0}, {9, 0, 0, 0}},   {{9, 5, 0, 0}, {0, 6, 0, 0}},
        {{15, 59, 10, 1}, {0, 0, 11, 1}},   {{9, 85, 0, 0}, {0, 0, 1, 0}},  {{9, 59, 59, 39}, {0, 0, 0, 0}},
        {{255, 7, 0, 0}, {0, 7, 0, 0}},     {{9, 255, 3, 0}, {0, 0, 3, 0}},
    };
    onBothChips([&](auto& rig) {
        for (const Case& c : cases) {
            rig.chip.tod.time = c.before;
            rig.chip.tod.cycles = 0;
            rig.chip.tick(kTenth - 1);
            EXPECT_EQ(rig.chip.tod.time, c.before) << "one cycle short of a tenth";
            rig.chip.tick(1);
            EXPECT_EQ(rig.chip.tod.time, c.after);
        }
    });
}

// Reading the hours freezes the four registers while the clock runs on; reading the tenths releases
// them. Reading the tenths alone (polling) always sees the running clock.
TEST(EarlyCiaClock, HoursLatchAndTenthsRelease) {
    onBothChips([](auto& rig) {
        rig.setClock(0x01, 0x02, 0x03, 0x04);
        EXPECT_EQ(rig.read(11), 0x01);
        EXPECT_TRUE(rig.chip.tod.latched);
        rig.runTenths(12);
        EXPECT_EQ(rig.read(10), 0x02);
        EXPECT_EQ(rig.read(9), 0x03) << "frozen seconds";
        EXPECT_EQ(rig.read(8), 0x04) << "frozen tenths, and released";
        EXPECT_FALSE(rig.chip.tod.latched);
        EXPECT_EQ(rig.read(8), 0x06) << "live again";
        EXPECT_EQ(rig.read(9), 0x04);

        // Polling the tenths never freezes anything.
        for (uint8_t expected : {0x07, 0x08, 0x09, 0x00, 0x01}) {
            rig.runTenths(1);
            EXPECT_EQ(rig.read(8), expected);
        }
        // A clock write while the registers are frozen shows in the frozen copy.
        rig.read(11);
        rig.write(9, 0x45);
        EXPECT_EQ(rig.read(9), 0x45);
        rig.read(8);
    });
}

// The alarm fires once when the clock arrives at it, and again only on a later arrival; reading the
// ICR in the matching tenth does not make it fire again.
TEST(EarlyCiaClock, AlarmFiresWhenTheClockArrives) {
    onBothChips([](auto& rig) {
        rig.write(15, 0x80);  // TOD writes set the alarm
        rig.setClock(0x00, 0x00, 0x01, 0x02);
        rig.write(15, 0x00);
        EXPECT_EQ(rig.chip.tod.alarm, (std::array<uint8_t, 4>{2, 1, 0, 0}));
        EXPECT_EQ(rig.chip.tod.time, (std::array<uint8_t, 4>{}));
        rig.setClock(0x00, 0x00, 0x01, 0x00);
        rig.runTenths(1);
        EXPECT_EQ(rig.read(13) & 0x04, 0);
        rig.runTenths(1);
        EXPECT_EQ(rig.read(13), 0x04) << "the clock reached 0:00:01.2";
        rig.chip.tick(50);
        EXPECT_EQ(rig.read(13), 0x00) << "no second flag within the matching tenth";
        rig.runTenths(20);
        EXPECT_EQ(rig.read(13), 0x00);
        // Set the clock back: the next arrival fires again.
        rig.setClock(0x00, 0x00, 0x01, 0x01);
        rig.runTenths(1);
        EXPECT_EQ(rig.read(13), 0x04);
    });
}

// A clock written equal to the alarm raises it at the next tenth, once; a write that leaves the
// clock elsewhere again within the tenth raises nothing.
TEST(EarlyCiaClock, AClockWrittenEqualToTheAlarmRaisesItAtTheNextTenth) {
    onBothChips([](auto& rig) {
        rig.write(15, 0x80);
        rig.setClock(0x01, 0x02, 0x03, 0x04);
        rig.write(15, 0x00);
        rig.chip.tick(kTenth / 2);
        rig.setClock(0x01, 0x02, 0x03, 0x04);
        EXPECT_EQ(rig.chip.icr.flags & 0x04, 0) << "not at the write";
        rig.chip.tick(kTenth - rig.chip.tod.cycles - 1);
        EXPECT_EQ(rig.chip.icr.flags & 0x04, 0) << "not before the tenth";
        rig.chip.tick(1);
        EXPECT_EQ(rig.read(13), 0x04) << "at the next tenth";
        rig.runTenths(20);
        EXPECT_EQ(rig.read(13), 0x00) << "once";

        rig.setClock(0x01, 0x02, 0x03, 0x04);
        rig.write(8, 0x05);
        rig.runTenths(1);
        EXPECT_EQ(rig.read(13), 0x00) << "written away again";
    });
}

// After a reset neither chip raises the alarm flag by itself: CIA1's alarm reads $FF everywhere,
// CIA2's clock and alarm both start at 0:00:00.0, which is no arrival.
TEST(EarlyCiaClock, ResetLeavesTheAlarmDisarmed) {
    Cia1 cia1;
    EXPECT_EQ(cia1.chip.tod.alarm, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    Cia2 cia2;
    EXPECT_EQ(cia2.chip.tod.alarm, (std::array<uint8_t, 4>{}));
    onBothChips([](auto& rig) {
        rig.chip.tick(1);
        EXPECT_EQ(rig.chip.icr.flags & 0x04, 0);
        rig.runTenths(3);
        EXPECT_EQ(rig.chip.icr.flags & 0x04, 0);
    });
}

TEST(EarlyCiaClock, VideoStandardSetsTheTenthAndKeepsTheCount) {
    onBothChips([](auto& rig) {
        EXPECT_EQ(rig.chip.tod.period, 98525u);
        rig.chip.tick(50000);
        rig.chip.setVideoMode(VideoMode::NTSC);
        EXPECT_EQ(rig.chip.tod.period, 102273u);
        EXPECT_EQ(rig.chip.tod.cycles, 50000u);
        rig.chip.tick(102273 - 50000 - 1);
        EXPECT_EQ(rig.chip.tod.time[0], 0);
        rig.chip.tick(1);
        EXPECT_EQ(rig.chip.tod.time[0], 1);
    });
}

// ---------------------------------------------------------------------------------------------
// CIA1 ports: keyboard, joysticks, datasette

struct KeyboardRig : Cia1 {
    Keyboard keyboard;
    Joystick stick1{1};
    Joystick stick2{2};
    Memory memory;
    KeyboardRig() {
        chip.keyboard = &keyboard;
        chip.memory = &memory;
        keyboard.matrix.fill(0xFF);
        keyboard.matrix[0] = 0xFE;  // row 0, column 0
        keyboard.matrix[3] = 0x7F;  // row 3, column 7
    }
};

TEST(EarlyCiaPorts, Cia1ReadsTheMatrixJoysticksAndPlaySense) {
    struct Case {
        const char* what;
        uint8_t ddra, pra, ddrb, prb;
        int stick1, stick2;  // -1: unplugged
        bool play;
        uint8_t portA, portB;
    };
    const Case cases[] = {
        {"nothing driven", 0x00, 0xFF, 0x00, 0xFF, -1, -1, false, 0xFF, 0xFF},
        {"nothing driven, joysticks", 0x00, 0xFF, 0x00, 0xFF, 0xFE, 0xEF, false, 0xEF, 0xFE},
        {"row 0 selected", 0xFF, 0xFE, 0x00, 0xFF, -1, -1, false, 0xFE, 0xFE},
        {"row 0 with joystick 1", 0xFF, 0xFE, 0x00, 0xFF, 0xFD, -1, false, 0xFE, 0xFC},
        {"all rows", 0xFF, 0x00, 0x00, 0xFF, -1, -1, false, 0x00, 0x7E},
        {"port-B line 0 driven reads row 0 on port A", 0x00, 0xFF, 0xFF, 0xFE, -1, -1, false, 0xFE, 0xFE},
        {"PLAY pressed", 0x00, 0xFF, 0x00, 0xFF, -1, 0xFF, true, 0xEF, 0xFF},
        {"output bits written 0 read 0", 0x0F, 0xF0, 0xF0, 0x0F, -1, -1, false, 0xF0, 0x0E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardRig rig;
        if (c.stick1 >= 0) {
            rig.stick1.setState(c.stick1);
            rig.chip.attachJoystick(&rig.stick1);
        }
        if (c.stick2 >= 0) {
            rig.stick2.setState(c.stick2);
            rig.chip.attachJoystick(&rig.stick2);
        }
        rig.memory.port.cassetteSense = c.play;
        rig.write(2, c.ddra);
        rig.write(0, c.pra);
        rig.write(3, c.ddrb);
        rig.write(1, c.prb);
        EXPECT_EQ(rig.read(0), c.portA);
        EXPECT_EQ(rig.read(1), c.portB);
        EXPECT_EQ(rig.chip.lastPortARead, c.portA);
    }
}

TEST(EarlyCiaPorts, JoysticksPlugIntoTheirPorts) {
    Cia1 rig;
    Joystick first{2}, second{2}, one{1};
    rig.chip.attachJoystick(nullptr);
    rig.chip.attachJoystick(&first);
    rig.chip.attachJoystick(&second);
    rig.chip.attachJoystick(&one);
    EXPECT_EQ(rig.chip.joystick2, &second) << "a second port-2 stick replaces the first";
    EXPECT_EQ(rig.chip.joystick1, &one);
    try {
        rig.chip.detachJoystick(&first);
        ADD_FAILURE() << "a stick in neither port detached";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ERROR: No such Joystick!");
    }
    EXPECT_EQ(rig.chip.joystick2, &second);
    rig.chip.detachJoystick(&one);
    rig.chip.detachJoystick(&second);
    EXPECT_EQ(rig.chip.joystick1, nullptr);
    EXPECT_EQ(rig.chip.joystick2, nullptr);
    EXPECT_NO_THROW(rig.chip.detachJoystick(nullptr)) << "an empty port holds null";
}

// The datasette runs only while PLAY is down and the motor bit is low; falling edges of its read line
// raise FLAG.
TEST(EarlyCiaPorts, DatasetteReadLineRaisesFlag) {
    Cia1 rig;
    Memory memory;
    Cassette cassette;
    cassette.memory = &memory;
    ASSERT_TRUE(cassette.loadTape(TestData::path("media/testtape-c64-pal-normal.tap"),
                                  VideoMode::PAL));
    rig.chip.memory = &memory;
    rig.chip.cassette = &cassette;
    cassette.play();
    cassette.motorOn();
    ASSERT_TRUE(memory.port.cassetteSense);

    memory.port.latch = 0x37;  // motor bit set: the deck stands
    rig.chip.tick(20000);
    EXPECT_EQ(rig.chip.icr.flags & 0x10, 0);
    EXPECT_TRUE(rig.chip.tape.readLevel);
    EXPECT_FALSE(rig.chip.tape.active);

    memory.port.latch = 0x17;  // motor on
    int flags = 0;
    for (int step = 0; step < 2000; ++step) {
        rig.chip.tick(10);
        if (rig.read(13) & 0x10) ++flags;
    }
    EXPECT_TRUE(rig.chip.tape.active);
    EXPECT_GT(flags, 10) << "pulses of the tape";

    memory.port.cassetteSense = false;  // PLAY released
    rig.chip.tick(5000);
    EXPECT_EQ(rig.read(13) & 0x10, 0);
    EXPECT_TRUE(rig.chip.tape.readLevel);
}

// ---------------------------------------------------------------------------------------------
// CIA2 ports: VIC bank, serial bus, RS-232

TEST(EarlyCiaPorts, Cia2VicBankFollowsTheOutputBits) {
    struct Case {
        uint8_t ddra, pra;
        uint32_t bank;
    };
    const Case cases[] = {
        {0x00, 0x07, 0x0000}, {0x3F, 0x97, 0x0000}, {0x3F, 0x94, 0xC000}, {0x3F, 0x95, 0x8000},
        {0x3F, 0x96, 0x4000}, {0x03, 0x00, 0xC000}, {0x01, 0x00, 0x4000}, {0x02, 0x00, 0x8000},
    };
    for (const Case& c : cases) {
        Cia2 rig;
        rig.write(2, c.ddra);
        rig.write(0, c.pra);
        EXPECT_EQ(rig.chip.vicBankBase(), c.bank) << int(c.ddra) << " " << int(c.pra);
    }
}

TEST(EarlyCiaPorts, Cia2PortAReadsTheBusLines) {
    Cia2 rig;
    EXPECT_EQ(rig.read(0), 0xFF) << "after reset every bit is an input";
    rig.write(2, 0x3F);
    rig.write(0, 0x00);
    EXPECT_EQ(rig.read(0), 0xC0) << "no bus: CLK and DATA inputs read high";
    IECBUS bus;
    bus.cia2 = &rig.chip;
    rig.chip.iecBus = &bus;
    rig.write(0, 0x00);
    EXPECT_EQ(rig.read(0), 0xC0) << "idle bus";
    rig.write(0, 0x30);  // pull CLK and DATA
    EXPECT_EQ(rig.read(0), 0x30);
    EXPECT_TRUE(rig.chip.decoder.clkAsserted);
    EXPECT_TRUE(rig.chip.decoder.dataAsserted);
    // Inputs: each pin floats high on the pull-up and its inverting driver pulls the line, as an
    // output set does.
    rig.write(2, 0x00);
    EXPECT_EQ(rig.read(0), 0x3F);
    EXPECT_TRUE(rig.chip.decoder.clkAsserted);
    rig.write(0, 0x00);
    rig.write(2, 0x3F);  // outputs at 0: every line released
    EXPECT_EQ(rig.read(0), 0xC0);
    EXPECT_FALSE(rig.chip.decoder.clkAsserted);
}

TEST(EarlyCiaPorts, Cia2RsLinesOnlyWhereTheyAreOutputs) {
    Cia2 rig;
    EXPECT_EQ(rig.read(1), 0xFF) << "no device, all inputs";
    RS232Device device;
    rig.chip.rs232 = &device;
    device.cts = false;
    device.rxd = false;
    rig.write(1, 0x00);
    EXPECT_EQ(rig.read(1), 0xBE) << "RXD and CTS low";
    rig.write(3, 0x41);  // PB0 and PB6 outputs: the device no longer shows there
    rig.write(1, 0x41);
    EXPECT_EQ(rig.read(1), 0xFF);
}

}  // namespace
