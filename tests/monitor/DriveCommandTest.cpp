/*
 * Exercises the monitor's drive and iec commands against emulated 1541, 1571 and 1581 drives. Most
 * tests build a booted machine, attach a drive, run frames so that its processor executes a known
 * ROM or a small program in its RAM, and compare the reports with the state that code leaves
 * behind. The load test instead steps the machine in short slices and checks the two commands
 * against each other while the bus is busy. Bus mode, attached drives and the backend's bus
 * pointer persist within a test, so its lines depend on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cpu/CPU.h"
#include "diagnostics/ScratchDir.h"
#include "iec/D1541.h"
#include "iec/DriveMemoryBase.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "monitor/DriveReports.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "support/TextLines.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/TestData.h"

namespace {

std::string testRom(const char* half) { return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin"; }

// Returns the file as it is, with the two-byte load address still in front; runSetupProgram takes
// that off.
std::vector<uint8_t> readPrg(const std::string& name) {
    const std::string text = readWholeFile(std::string(BRINVALE_ASM_DIR) + "/" + name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A booted machine with the acme-built 1541 ROM configured (no drive attached yet).
struct DriveMonitorMachine : MonitorMachine {
    // Declared ahead of diskPath, whose initializer already calls dir.file().
    ScratchDir dir;
    // The same path attach1541 builds for device 8, so the drive list can be compared with it.
    std::string diskPath = dir.file("disk8.d64");

    // The ROM paths are set before a drive is attached. The boot is checked with EXPECT because
    // the ASSERT macros return from the function, which a constructor does not allow.
    DriveMonitorMachine() {
        machine.computer->set1541LoRom(testRom("lo"));
        machine.computer->set1541HiRom(testRom("hi"));
        EXPECT_GT(machine.bootToReady(), 0);
    }
    // A 1541 on the device with its own copy of the test disk.
    void attach1541(int device = 8) {
        // The device number is part of the file name, so drives 8 and 9 get separate images.
        // copy_file reports an error if the target exists, so a device can be attached this way
        // only once per machine.
        const std::string path = dir.file("disk" + std::to_string(device) + ".d64");
        std::filesystem::copy_file(TestData::path("media/testdisk.d64"), path);
        parts().mediaManager->disks.attachDisk(device, 1, path);
    }
    // The machine keeps ownership, and the pointer is null when no drive sits on that device. The
    // number is used as an index without a range check.
    Drive* drive(int device = 8) { return parts().drives[size_t(device)].get(); }

    // A 1571 (model 2) or 1581 (model 3) on the device with a blank disk, running the acme-built ROM
    // for three frames.
    void attachBlankWithTestRom(int device, int model, const std::string& extension) {
        // One ROM image serves both models. Its path is configured before the blank disk is
        // created, since the drive is expected to exist right after that call.
        const std::string rom = testDriveRom(dir, "drive1581mon");
        if (model == 2)
            machine.computer->set1571Rom(rom);
        else
            machine.computer->set1581Rom(rom);
        parts().mediaManager->disks.createBlankDisk(device, model, dir.file("blank" + extension));
        // ASSERT leaves only this helper. The calling test goes on, though its failure is
        // recorded.
        ASSERT_NE(drive(device), nullptr);
        for (int frame = 0; frame < 3; ++frame) machine.session->runFrame();
    }

    // The drive runs the setup program from its RAM: VIA1 ATNA low and timer 1 latch $1234, VIA2 motor
    // and LED on at density 3, $0300-$03FF holding 0-255, then INX / JMP for ever.
    void runSetupProgram() {
        const std::vector<uint8_t> prg = readPrg("drivesetup.prg");
        ASSERT_GT(prg.size(), 2u);
        // A PRG file starts with its load address, low byte first: bytes $00 $05 would mean $0500.
        // The loop therefore starts at index 2 and subtracts 2 again, so that the first program
        // byte lands on the load address itself.
        const uint16_t load = uint16_t(prg[0] | prg[1] << 8);
        DriveMemoryBase& memory = *drive()->chips().memory;
        for (size_t i = 2; i < prg.size(); ++i) memory.write(uint16_t(load + i - 2), prg[i]);
        CPU& cpu = *drive()->cpu();
        // The processor is taken out of whatever ROM code it was running. Clearing cyclesLeft
        // along with the new pc keeps a count left from the interrupted instruction from carrying
        // over to the program.
        cpu.pc = load;
        cpu.cyclesLeft = 0;
        for (int frame = 0; frame < 3; ++frame) machine.session->runFrame();
    }
};

TEST(DriveCommand, ReportsOfA1541RunningItsProgram) {
    DriveMonitorMachine m;
    m.attach1541();
    m.machine.session->runFrame();
    m.runSetupProgram();

    const auto list = textLines(m.run("drive"));
    // Three heading lines come before the first drive, so device 8 is at index 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].rfind("  8    1541       [" + m.diskPath + "]", 0), 0u) << list[3];
    EXPECT_EQ(m.run("drive list"), m.run("drive"));
    EXPECT_EQ(m.run("drive all"), m.run("drive"));

    // The setup program stored each offset as its own value, so $0340 holds $40, the code of @,
    // and the text column runs on to G.
    EXPECT_EQ(m.run("drive 8 mem $0340 8"),
              "Drive 8 Memory Dump ($0340 for 8 bytes):\n$0340: 40 41 42 43 44 45 46 47  @ABCDEFG\n");
    const auto wrapped = textLines(m.run("drive 8 mem $FFFC 8"));
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[1].substr(0, 7), "$FFFC: ");
    EXPECT_EQ(wrapped[1].size(), 7u + 8u * 3u + 1u + 8u) << "the zero page follows $FFFF in the same row";
    // The row starts with seven characters of address and takes three per byte. The fifth byte is
    // thus at 7 + 4 * 3 = 19, and after $FFFC-$FFFF it comes from address 0.
    EXPECT_EQ(wrapped[1].substr(19, 2), hexByteText(m.drive()->chips().memory->read(0)));
    // A short row is padded: the seven absent bytes take 7 * 3 = 21 blanks, which keeps the text
    // column in place.
    EXPECT_EQ(m.run("drive 8 mem $037E 1"), "Drive 8 Memory Dump ($037E for 1 bytes):\n$037E: 7E " +
                                                  std::string(21, ' ') + " ~\n");
    EXPECT_EQ(textLines(m.run("drive 8 mem $0300 9")).size(), 3u);
    // 256 bytes at eight per row make 32 rows, plus the heading. The lines below show that the
    // endpoints may come in either order and be joined by a dash, two dots or a colon.
    EXPECT_EQ(textLines(m.run("drive 8 mem $0300-$03FF")).size(), 33u);
    EXPECT_EQ(m.run("drive 8 mem $03FF-$0300"), m.run("drive 8 mem $0300-$03FF"));
    EXPECT_EQ(m.run("drive 8 mem $0300..$03FF"), m.run("drive 8 mem $0300-$03FF"));
    EXPECT_EQ(m.run("drive 8 mem $0300:$03FF"), m.run("drive 8 mem $0300-$03FF"));
    // Numbers without a prefix are decimal here, so 300 is $012C, whereas the d command reads C000
    // as hexadecimal.
    EXPECT_EQ(textLines(m.run("drive 8 mem 300 10")).front(), "Drive 8 Memory Dump ($012C for 10 bytes):");
    EXPECT_EQ(textLines(m.run("drive 8 mem $0300 $10")).front(), "Drive 8 Memory Dump ($0300 for 16 bytes):");
    EXPECT_EQ(textLines(m.run("drive 8 mem $0300")).front(), "Drive 8 Memory Dump ($0300 for 16 bytes):");

    const std::string via1 = m.run("drive 8 via1");
    // Only the label of the counter is compared, because the timer keeps running; the latch holds
    // the value the program gave it.
    EXPECT_TRUE(hasLineStarting(via1, "  T1 Counter:   $")) << via1;
    EXPECT_NE(via1.find("  T1 Latch: $1234\n"), std::string::npos) << via1;
    EXPECT_TRUE(hasLine(via1, "  IRQ Active:   NO"));
    EXPECT_TRUE(hasLine(via1, "Timer Runtime State"));
    const std::string via2 = m.run("drive 8 via2");
    EXPECT_TRUE(hasLine(via2, "  Motor:   ON")) << via2;
    EXPECT_TRUE(hasLine(via2, "  LED:     ON"));
    EXPECT_TRUE(hasLine(via2, "  Density: code=3 (0-3)"));
    EXPECT_EQ(m.run("drive 8 cia"), "Device has no CIA chip\n");
    EXPECT_EQ(m.run("drive 8 fdc"), "Drive does not have a FDC\n");

    const std::string summary = m.run("drive 8");
    EXPECT_TRUE(hasLine(summary, "Drive 8 Summary:"));
    EXPECT_TRUE(hasLine(summary, "  Type:        1541"));
    EXPECT_TRUE(hasLine(summary, "  Disk Loaded: Yes"));
    EXPECT_TRUE(hasLine(summary, "  Motor:       On"));
    EXPECT_EQ(m.run("drive 8x"), "Error: drive ID must be numeric: 8x\nTry: drive help\n") << "not drive 8";

    // The processor stands on INX or on JMP; five single steps are one pass of the loop.
    CPU& cpu = *m.drive()->cpu();
    const std::string report = m.run("drive 8 cpu");
    const uint8_t opcode = m.drive()->chips().memory->read(cpu.pc);
    EXPECT_TRUE(opcode == 0xE8 || opcode == 0x4C) << report;
    EXPECT_TRUE(hasLine(report, "OP=$" + hexByteText(opcode)));
    EXPECT_TRUE(hasLine(report, "Drive 8 CPU:"));
    // One step is one clock cycle: INX takes two and JMP three. Wherever the loop stands, five
    // steps therefore complete exactly one INX, and the cast lets x go from $FF to $00.
    const uint8_t x = cpu.x;
    for (int i = 0; i < 5; ++i) {
        const auto step = textLines(m.run("drive 8 step"));
        ASSERT_EQ(step.size(), 2u);
        EXPECT_EQ(step[1].rfind("PC=$", 0), 0u);
    }
    EXPECT_EQ(cpu.x, uint8_t(x + 1));
}

TEST(DriveCommand, ArgumentFormsAndMissingDevices) {
    DriveMonitorMachine m;
    const std::string help = m.monitor().findCommand("drive")->help();
    // The exact size and line count pin the help text, so an edit to it has to change these
    // numbers too.
    EXPECT_EQ(help.size(), 1325u);
    EXPECT_EQ(textLines(help).size(), 41u);
    const std::string usage = "Usage:\n  drive 8 mem <addr> [count]\n  drive 8 mem <start>-<end>\n";
    // Run before a drive is attached. A number is accepted or refused first and looked up
    // afterwards: -1 is a valid number without a device, while 99999999999 does not fit and is
    // called non-numeric. Subcommands and help are matched in lower case only.
    expectOutputs(m, {
                         {"drive", "No IEC devices registered.\n"},
                         {"drive help", help},
                         {"drive ?", help},
                         {"drive 8 help", help},
                         {"drive HELP", "Error: drive ID must be numeric: HELP\nTry: drive help\n"},
                         {"drive list 8", "Error: drive ID must be numeric: list\nTry: drive help\n"},
                         {"drive 8", "No such device with ID:8\n"},
                         {"drive -1", "No such device with ID:-1\n"},
                         {"drive 99999999999", "Error: drive ID must be numeric: 99999999999\nTry: drive help\n"},
                     });
    m.attach1541();
    // A range of all 65536 bytes is refused, and a count of 65536 gets the same message as a count
    // of 0. In -5 the minus sign is read as the range separator, which leaves the start empty.
    expectOutputs(m, {
                         {"drive 8 CPU", "Unknown drive subcommand: CPU\nTry: drive help\n"},
                         {"drive 8 mem", usage},
                         {"drive 8 mem $0000-$FFFF", "Error parsing mem arguments: Range too large\n" + usage},
                         {"drive 8 mem $0300 0", "Error parsing mem arguments: Count must be greater than 0\n" + usage},
                         {"drive 8 mem $0300 65536",
                          "Error parsing mem arguments: Count must be greater than 0\n" + usage},
                         {"drive 8 mem -5", "Error parsing mem arguments: Invalid range: missing endpoint\n" + usage},
                         {"drive 8 mem $03G0", "Error parsing mem arguments: '$03G0' is not a number\n" + usage},
                         {"drive 8 mem $0300 1x", "Error parsing mem arguments: '1x' is not a number\n" + usage},
                         {"drive 8 mem $0300-$03FZ", "Error parsing mem arguments: '$03FZ' is not a number\n" + usage},
                         // Device numbers are bytes: 264 is not device 8.
                         {"drive 264", "No such device with ID:264\n"},
                         {"drive 264 cpu", "No such device with ID:264\n"},
                         {"drive 9 via1", "No such device with ID:9\n"},
                     });
    // The largest range accepted: 65535 bytes fill 8191 rows of eight and one of seven, plus the
    // heading.
    EXPECT_EQ(textLines(m.run("drive 8 mem $0000-$FFFE")).size(), 1u + 8192u);
    // Left to the end because the machine's monitor has no bus from here on. A monitor without a
    // backend answers with a message of its own.
    m.backend().iecBus = nullptr;
    EXPECT_EQ(m.run("drive"), "No IEC bus attached.\n");
    EXPECT_EQ(m.run("drive 8 state"), "No IEC bus attached.\n");
    MLMonitor bare;
    EXPECT_EQ(bare.executeCommand("drive"), "Monitor backend is not attached.\n");
}

TEST(IECCommand, LinesDriversAndTheDrivesView) {
    DriveMonitorMachine m;
    m.attach1541();
    m.machine.session->runFrame();
    m.runSetupProgram();
    // The direction register comes first, so that the serial-bus bits of port A are outputs when
    // the value is written. In $0B bit 3 is set, which pulls ATN low through the inverting driver,
    // while bits 4 and 5 are clear and leave CLK and DATA released.
    m.run("e DD02 3F");
    m.run("e DD00 0B");
    const std::string drivers = m.run("iec drivers");
    EXPECT_TRUE(hasLine(drivers, "  C64:         ATN=0  CLK=1  DATA=1")) << drivers;
    // The C64 has not touched DATA. The drive holds it low because ATN is asserted while the setup
    // program keeps ATNA low, which is the 1541's automatic answer to ATN.
    EXPECT_TRUE(hasLine(drivers, "  Peripherals: ATN=1  CLK=1  DATA=0"));
    // A line is low as soon as one side pulls it: ATN through the C64, DATA through the drive, and
    // CLK through neither.
    EXPECT_TRUE(hasLine(m.run("iec bus"), "  Lines: ATN=L  CLK=H  DATA=L  SRQ=H"));
    const std::string state = m.run("drive 8 state");
    EXPECT_TRUE(hasLine(state, "  Lines seen:        ATN=L  CLK=H  DATA=L  SRQ=H")) << state;
    EXPECT_NE(state.find("  Drive pulls low:   ATN=no  CLK=no  DATA=yes"), std::string::npos) << state;
    // Releasing ATN also ends the automatic answer, so the drive lets go of DATA without its
    // program doing anything.
    m.run("e DD00 03");
    EXPECT_TRUE(hasLine(m.run("iec drivers"), "  Peripherals: ATN=1  CLK=1  DATA=1"));
    EXPECT_EQ(m.run("iec bus"), "IEC bus:\n  Lines: ATN=H  CLK=H  DATA=H  SRQ=H\n"
                                "         (H = released/high, L = pulled low)\n\n");

    const std::string all = m.run("iec");
    EXPECT_EQ(all, m.run("iec all"));
    EXPECT_EQ(all.rfind("IEC protocol mode:\n  ROM-controlled protocol: OFF\n\nIEC physical bus:\n", 0), 0u) << all;
    EXPECT_NE(all.find("Devices:\n  #8\n"), std::string::npos);
    const std::string device = "IEC device #8:\n  Attached:          yes\n  Legacy/software state: IDLE\n"
                               "  Legacy talking:        no\n  Legacy listening:      no\n\n";
    // The number may carry a leading #, and a # alone leaves an empty number, hence the blank in
    // the message. The device is looked up by the full number, so 264 is not cut down to 8. iec
    // rom without an argument only reports the mode.
    expectOutputs(m, {
                         {"iec device 8", device},
                         {"iec device #8", device},
                         {"iec device 264", "Device #264 is not attached to the IEC bus.\n"},
                         {"iec device 12", "Device #12 is not attached to the IEC bus.\n"},
                         {"iec device x", "Invalid device number: x\n"},
                         {"iec device #", "Invalid device number: \n"},
                         {"iec device", "Usage: iec device <n>\n"},
                         {"iec devices", "Devices:\n  #8\n"},
                         {"iec BUS", "Unknown subcommand 'BUS'. Type 'iec ?' for help.\n"},
                         {"iec rom maybe", "Usage: iec rom on|off\n"},
                         {"iec rom", "IEC mode: ROM-controlled protocol disabled\n"},
                         {"iec state", "Legacy/software IEC decode:\n  Mode: IDLE\n\nLegacy talker / listeners:\n"
                                       "  Current talker:    (none)\n  Current listeners: (none)\n\n"},
                     });
    EXPECT_EQ(m.run("iec rom on"), "IEC mode: ROM-controlled protocol enabled\n");
    EXPECT_NE(m.run("iec").find("  ROM-controlled protocol: ON\n"), std::string::npos);
    EXPECT_NE(m.run("iec state").find("  Note: ROM-controlled IEC is enabled; legacy talk/listen fields are debug-only.\n"),
              std::string::npos);
    EXPECT_EQ(m.run("iec rom off"), "IEC mode: ROM-controlled protocol disabled\n");
}

// The first drive attached resets the bus (which ends the ROM-controlled mode); later ones do not.
TEST(IECCommand, RomModeAndDriveAttachment) {
    DriveMonitorMachine m;
    const std::string help = m.monitor().findCommand("iec")->help();
    EXPECT_EQ(help.size(), 841u);
    EXPECT_EQ(textLines(help).size(), 28u);
    // The help is compared as a whole with what the command itself returns; the two counts above
    // pin its size.
    EXPECT_EQ(m.run("iec ?"), help);
    EXPECT_EQ(m.run("iec devices"), "Devices:\n  (none)\n");
    m.run("iec rom on");
    m.attach1541(8);
    m.machine.session->runFrame();
    // The mode was switched on before device 8 came, so finding it off shows the reset. For device
    // 9 below the same steps leave it on.
    EXPECT_EQ(m.run("iec rom"), "IEC mode: ROM-controlled protocol disabled\n");
    m.run("iec rom on");
    m.attach1541(9);
    m.machine.session->runFrame();
    EXPECT_EQ(m.run("iec rom"), "IEC mode: ROM-controlled protocol enabled\n");

    m.backend().iecBus = nullptr;
    // Without a bus iec answers in other words than drive does, so the two commands need separate
    // checks.
    EXPECT_EQ(m.run("iec"), "Bus not attached!\n");
    MLMonitor bare;
    EXPECT_EQ(bare.executeCommand("iec"), "Monitor backend is not attached.\n");
}

}  // namespace

namespace {

// The iec and drive reports agree while the KERNAL loads a file through the drive's own ROM: watched
// every 100 cycles, the bus goes through ATTENTION with a device holding DATA, then a talking device
// drives CLK with ATN released, and ends idle with every device released.
TEST(IECCommand, FollowsALoadThroughTheDriveRom) {
    ScratchDir dir;
    // Built after dir and so destroyed before it, which keeps the scratch files in place for as
    // long as the machine exists.
    DriveMachine machine(dir);
    ASSERT_GT(machine.bootToReady(), 0);
    machine.parts().mediaManager->disks.attachDisk(8, 1, machine.diskPath);
    machine.session->runFrame();
    MLMonitor& monitor = *machine.parts().debugManager->monitor();
    // Returns up to 26 characters after the label, or an empty string if the label is absent. The
    // ATN, CLK and DATA states with their spacing take the first 20 of them.
    const auto field = [](const std::string& text, const std::string& label) {
        const size_t at = text.find(label);
        return at == std::string::npos ? std::string() : text.substr(at + label.size(), 26);
    };
    machine.type("LOAD\"TEST\",8");
    bool attentionWithData = false;
    bool talkerClock = false;
    bool ready = false;
    // Gives up after 200000 steps of 100 cycles, 20 million cycles in all, so that a load that
    // hangs fails the test instead of running on.
    for (int step = 0; step < 200000 && !ready; ++step) {
        for (int cycle = 0; cycle < 100; ++cycle) stepMachineCycle(machine.parts());
        // The four reports are taken without a machine cycle in between, so they describe the same
        // moment and can be compared with each other.
        const std::string state = monitor.executeCommand("iec state");
        const std::string drivers = monitor.executeCommand("iec drivers");
        const std::string bus = monitor.executeCommand("iec bus");
        const std::string drive = monitor.executeCommand("drive 8 state");
        const std::string peripherals = field(drivers, "Peripherals: ");
        if (state.find("Mode: ATTENTION") != std::string::npos && peripherals.find("DATA=0") != std::string::npos)
            attentionWithData = true;
        // Counts only once the ATTENTION phase has been seen, so the two flags also prove the
        // order: first the device's answer on DATA, then the talker's clock with ATN high.
        if (attentionWithData && bus.find("ATN=H") != std::string::npos && peripherals.find("CLK=0") != std::string::npos)
            talkerClock = true;
        // Compares ATN, CLK and DATA as the bus and the drive report them. ASSERT stops at the
        // first step that differs, so one mismatch is not repeated for the rest of the load.
        ASSERT_EQ(field(bus, "Lines: ").substr(0, 20), field(drive, "Lines seen:        ").substr(0, 20))
            << "step " << step << "\n" << bus << drive;
        // The screen is searched only once in 1000 steps, that is every 100,000 cycles, while the
        // bus is sampled at every step.
        if (step % 1000 == 999) ready = machine.screen().find("READY.") != std::string::npos;
    }
    ASSERT_TRUE(ready) << machine.screen();
    // A failed load returns to READY. as well, so the screen must also be free of an error
    // message.
    EXPECT_EQ(machine.screen().find("ERROR"), std::string::npos) << machine.screen();
    EXPECT_TRUE(attentionWithData);
    EXPECT_TRUE(talkerClock);
    // Every device has let go. (The free KERNAL keeps its own CLK pulled once the load is over, where
    // the original releases it, so the C64's CLK decides that line.)
    const std::string all = monitor.executeCommand("iec");
    EXPECT_NE(all.find("  Peripherals: ATN=1  CLK=1  DATA=1\n"), std::string::npos) << all;
    // With the peripherals released, the C64 alone decides CLK. The expected bus line is therefore
    // built from the C64's own report and accepts either level, as long as the two agree.
    const bool c64Clock = all.find("  C64:         ATN=1  CLK=0  DATA=1\n") != std::string::npos;
    EXPECT_NE(all.find(std::string("  Lines: ATN=H  CLK=") + (c64Clock ? "L" : "H") + "  DATA=H  SRQ=H\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("  Mode: IDLE\n"), std::string::npos);
    EXPECT_NE(all.find("  Current talker:    (none)\n"), std::string::npos);
}

}  // namespace

namespace {

// A 1581 on device 10 running the acme-built ROM: its CIA report carries the serial-bus decode and both
// port B writes with the STA that made them and the return address of the subroutine; the floppy
// controller report names the command and the registers written.
TEST(DriveCommand, ChipReportsOfA1581) {
    DriveMonitorMachine m;
    m.attachBlankWithTestRom(10, 3, ".d81");

    const std::string cia = m.run("drive 10 cia");
    EXPECT_TRUE(hasLine(cia, "CIA IEC Decode (1581):")) << cia;
    EXPECT_TRUE(hasLineStarting(cia, "  PORTA:            $"));
    // Register 3 is port B's direction and register 1 its data. Both entries carry the same return
    // address because the two writes come from one call of the subroutine, first the one at $800C
    // and then the one at $8011.
    EXPECT_NE(cia.find("    PC=$800C return=$8007 $4003 reg=3 value=$3A"), std::string::npos) << cia;
    EXPECT_NE(cia.find("    PC=$8011 return=$8007 $4001 reg=1 value=$20"), std::string::npos) << cia;
    const std::string fdc = m.run("drive 10 fdc");
    // $D0 belongs to the controller's type IV commands, which break off a running command; the
    // report decodes the name from the command byte. Track and sector appear in hexadecimal and
    // decimal, so $12 is also shown as 18.
    EXPECT_TRUE(hasLine(fdc, "  Command: $D0  FORCE INT (IV)")) << fdc;
    EXPECT_TRUE(hasLine(fdc, "  Track:   $12 (18)"));
    EXPECT_TRUE(hasLine(fdc, "  Sector:  $03 (3)"));
    // Chips the model does not have get a plain message instead of an empty report; a 1581 has a
    // CIA and a floppy controller but no VIA.
    EXPECT_EQ(m.run("drive 10 via1"), "Drive does not have a VIA1 chip\n");
    EXPECT_EQ(m.run("drive 10 via2"), "Drive does not have a VIA2 chip\n");
    EXPECT_TRUE(hasLine(m.run("drive 10"), "  Type:        1581"));
}

}  // namespace

namespace {

// A 1571 on device 9: its CIA is wired to no serial-bus pin, so the report has no decode block and the
// base record's repeated read.
TEST(DriveCommand, ChipReportsOfA1571) {
    DriveMonitorMachine m;
    m.attachBlankWithTestRom(9, 2, ".d71");
    const std::string cia = m.run("drive 9 cia");
    EXPECT_TRUE(hasLine(cia, "CIA Registers:")) << cia;
    // The decode block has to be absent here, whereas the 1581's report must contain it, so the
    // two tests together pin the difference between the models.
    EXPECT_EQ(cia.find("CIA IEC Decode"), std::string::npos) << cia;
    EXPECT_TRUE(hasLine(cia, "  Last IEC writes:"));
    EXPECT_TRUE(hasLine(cia, "  Repeated read:   value=$FF sameCount=0"));
    // A 1571 carries both VIAs as well as the CIA and the floppy controller, so none of the four
    // chip reports may be refused.
    EXPECT_TRUE(hasLine(m.run("drive 9 via1"), "VIA1 Registers:"));
    EXPECT_TRUE(hasLine(m.run("drive 9 via2"), "VIA2 Registers (Mechanics):"));
    EXPECT_TRUE(hasLine(m.run("drive 9 fdc"), "FDC Registers:"));
    EXPECT_TRUE(hasLine(m.run("drive 9"), "  Type:        1571"));
}

}  // namespace
