/*
 * Runs the monitor's memory commands as typed lines on a MonitorMachine and compares the printed
 * text. The dump test seeds RAM, then checks row layout, the forms of address and count, refusals
 * and wrapping at $FFFF. The edit test sends a list of e and ed commands, good and bad, and
 * afterwards looks at the VIC register and the RAM array, so it proves where a write landed as
 * well as what was printed. Both tests build their own machine and share no state.
 */
#include <gtest/gtest.h>

#include "monitor/MemoryDumpCommand.h"
#include "monitor/MonitorArguments.h"
#include "monitor/MemoryEditCommand.h"
#include "monitor/MemoryEditDirectCommand.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "video/Vic.h"

namespace {

TEST(MemoryCommands, DumpRowsCountsAndErrors) {
    MonitorMachine m;
    // The bytes $41 to $54 are the letters A to T, so the hexadecimal and the text column can be
    // checked against one another.
    for (int i = 0; i < 20; ++i) m.memory().pokeRam(uint16_t(0xC000 + i), uint8_t(0x41 + i));
    const std::string row0 = "C000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n";
    // A short row pads its 12 absent bytes with three blanks apiece, 36 in all, so the text column
    // starts at offset 55 as in a full row.
    const std::string row1 = "C010: 51 52 53 54 " + std::string(12 * 3, ' ') + " QRST\n";
    // A word the dump cannot read is refused by name, never read as the number its first digits make.
    const auto refused = [](const std::string& why) { return "Error: invalid address or count: " + why + "\nUsage: m <addr> [count]\n"; };
    // Counts follow C literals, unlike addresses: 024 is 20, 08 fails because 8 is no octal digit,
    // and the $ prefix is refused.
    const std::string notCount = " is not a count (decimal, 0x hexadecimal or 0 octal)";
    const std::string help = MemoryDumpCommand().help() + "\n";
    // Zero and negative counts parse and are then refused by range, so their message differs from
    // that of a malformed word.
    expectOutputs(m, {
                         {"m $C000", row0},
                         {"m C000 20", row0 + row1},
                         {"m C000 0x14", row0 + row1},
                         {"m C000 024", row0 + row1},  // octal 20
                         {"m C000 0", "Invalid count. Count must be greater than 0.\n"},
                         {"m C000 -5", "Invalid count. Count must be greater than 0.\n"},
                         {"m C000 $20", refused("'$20'" + notCount)},
                         {"m C000 16x", refused("'16x'" + notCount)},
                         {"m C000 08", refused("'08'" + notCount)},
                         {"m zz", refused("'zz' is not a number")},
                         {"m 0x04zz 16", refused("'0x04zz' is not a number")},
                         {"m C0G0", refused("'C0G0' is not a number")},
                         {"m 12G 4", refused("'12G' is not a number")},
                         {"m $100000000", refused("'$100000000' is too large")},
                         {"m C000 65537", "Invalid count. Maximum supported count is 65536.\n"},
                         {"m C000 2000000000", "Invalid count. Maximum supported count is 65536.\n"},
                         {"m", help},
                         {"m ?", help},
                         {"m $1C000 1", "C000: 41" + std::string(15 * 3 + 1, ' ') + " A\n"},  // low 16 bits
                     });
    // A digits-only address is decimal: 49152 is $C000; 0x is hexadecimal as $ is.
    EXPECT_EQ(m.run("m 49152 1"), m.run("m $C000 1"));
    EXPECT_EQ(m.run("m 0xC000 20"), row0 + row1);
    EXPECT_EQ(m.run("m 0x0400 16").substr(0, 6), "0400: ");
    // Rows and bytes wrap at the top of memory.
    const std::string wrapped = m.run("m $FFF8 16");
    // Rows start at the address asked for, not at a multiple of 16. This one runs from $FFF8
    // through $FFFF to $0007 and is still full length.
    EXPECT_EQ(wrapped.substr(0, 6), "FFF8: ");
    EXPECT_EQ(wrapped.size(), row0.size());
    const std::string twoRows = m.run("m $FFF8 32");
    // $FFF8 + $10 is $10008, which is shown as its low 16 bits, $0008.
    EXPECT_EQ(twoRows.substr(row0.size(), 6), "0008: ");
    // The largest dump is every byte once.
    const std::string all = m.run("m 0 65536");
    // 65536 bytes at 16 a row make 4096 rows, and this is the largest count accepted.
    EXPECT_EQ(all.size(), 4096 * row0.size());
}

TEST(MemoryCommands, EditThroughTheBusAndDirectlyIntoRam) {
    MonitorMachine m;
    const std::string eHelp = MemoryEditCommand().help() + "\n";
    const std::string edHelp = MemoryEditDirectCommand().help() + "\n";
    // The border starts at a colour other than 2, so the later check cannot pass without the
    // write.
    m.vic().registers.colors[0] = 0x0E;
    // Known zeros at $C002 and $C003 let the end of the test show that refused edits stored
    // nothing.
    m.poke(0xC002, {0x00, 0x00});
    expectOutputs(m, {
                         {"e D020 2", "Wrote $02 to $D020\n"},
                         {"e $C000 $EA", "Wrote $EA to $C000\n"},
                         {"e $C001 10", "Wrote $0A to $C001\n"},
                         {"e $C002 256", "Invalid value: 256\nValue must be in byte range $00-$FF.\n"},
                         {"e $C002 $10005", "Invalid value: $10005\nValue must be in byte range $00-$FF.\n"},
                         {"e $C000", "Missing value.\nUsage: e <addr> <value>\n"},
                         {"e zz 1", "Error: invalid address or value: 'zz' is not a number\nUsage: e <addr> <value>\n"},
                         {"e $C002 1G", "Error: invalid address or value: '1G' is not a number\nUsage: e <addr> <value>\n"},
                         {"e 0x0C00x 1", "Error: invalid address or value: '0x0C00x' is not a number\nUsage: e <addr> <value>\n"},
                         {"e", eHelp},
                         {"e help", eHelp},
                         {"ed $D020 $00", "Direct wrote $00 to RAM $D020\n"},
                         {"ed $A000 $01", "Direct wrote $01 to RAM $A000\n"},
                         {"ed $C003 300", "Invalid byte value: 300\nValue must be in range $00-$FF.\n"},
                         {"ed $C000", "Missing byte value.\nUsage: ed <addr> <byte>\n"},
                         {"ed $C000 $", "Error: invalid address or byte value: '$' is not a number\nUsage: ed <addr> <byte>\n"},
                         {"ed $C003 7z", "Error: invalid address or byte value: '7z' is not a number\nUsage: ed <addr> <byte>\n"},
                         {"ed ?", edHelp},
                     });
    // The ed of $00 to the same address has run by now, so the 2 also shows that ed did not touch
    // the register.
    EXPECT_EQ(m.vic().registers.colors[0] & 0x0F, 2);  // e reached the VIC: the border is red
    EXPECT_EQ(m.memory().ram[0xD020], 0x00);
    // The two later commands on $C000 were refused, one without a value and one with a bare $, and
    // left $EA in place.
    EXPECT_EQ(m.memory().ram[0xC000], 0xEA);
    EXPECT_EQ(m.memory().ram[0xC001], 0x0A);
    // Cut to a byte, $10005 would have stored $05, and 1G read up to its first bad character would
    // have stored $01.
    EXPECT_EQ(m.memory().ram[0xC002], 0x00);
    // Likewise 300 is $12C and would have left $2C here, and 7z would have left $07.
    EXPECT_EQ(m.memory().ram[0xC003], 0x00);
    EXPECT_EQ(m.memory().ram[0xA000], 0x01);
    // ed wrote beneath the BASIC ROM, which m still shows.
    EXPECT_EQ(m.run("m $A000 1").substr(0, 8), "A000: " + hexByteText(m.memory().basicRom[0]));
}

}  // namespace
