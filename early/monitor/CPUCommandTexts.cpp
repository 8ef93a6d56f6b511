/*
 * Holds the fixed texts of the cpu command, a one-line summary and the full usage list; neither
 * depends on the machine's state.
 */
#include "monitor/CPUCommand.h"

// One line with no newline at its end, naming just five of the subcommands that the help lists.
std::string CPUCommand::summary() const { return "cpu       - CPU commands (regs, irq, cycles, stack, jam)"; }

// The text is a single literal joined from adjacent strings, so each row needs its own newline and
// no commas between rows. Rows stand in alphabetical order with the dashes aligned in one column;
// a new subcommand has to be added here by hand. Square brackets mark optional words, angle
// brackets required ones.
std::string CPUCommand::help() const {
    return "CPU commands\n"
           " Usage:\n"
           "  cpu addr                      - Show last indirect addressing details\n"
           "  cpu branch                    - Show last branch timing details\n"
           "  cpu busarb [status|on|off]    - Show or change bus arbitration\n"
           "  cpu cycles                    - Show CPU cycle counters and current timing state\n"
           "  cpu intr                      - Show the last BRK/IRQ/NMI entry details.\n"
           "  cpu irq                       - Show IRQ/NMI timing state\n"
           "  cpu jam                       - Show or set JAM/KIL opcode behavior\n"
           "  cpu jmp                       - Show last JMP target details\n"
           "  cpu jsr                       - Show last JSR stack details\n"
           "  cpu last                      - Show last executed opcode and timing position\n"
           "  cpu micro [status|on|off]     - Show or change experimental CPU micro-op execution\n"
           "  cpu pc <addr>                 - Set CPU program counter\n"
           "  cpu pha                       - Show last PHA stack push details\n"
           "  cpu php                       - Show last PHP status push details\n"
           "  cpu pla                       - Show last PLA stack pull details\n"
           "  cpu plp                       - Show last PLP status restore details\n"
           "  cpu regs                      - Show CPU registers\n"
           "  cpu rti                       - Show last RTI return details\n"
           "  cpu rts                       - Show last RTS return details\n"
           "  cpu stack [count]             - Show stack contents\n";
}
