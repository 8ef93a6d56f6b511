/*
 * Turns the words typed after "trace" into calls on the trace manager and confirms each change on
 * the console. execute() handles the global words itself and looks any other word up in the chip
 * table, whose rows drive parsing, messages and usage texts alike. A chip row goes to
 * chipGrammar(), or to memoryGrammar() for the memory row, which also manages address ranges.
 * These try switchCategory(), chipAll() and switchDetail(), which answer false without printing
 * when the words do not fit, so that the caller can try another reading or show the usage. The
 * switches themselves live in the trace manager, which has to be attached before anything but a
 * refusal can happen.
 */
#include "monitor/TraceCommand.h"

#include <iostream>
#include <optional>

#include "diagnostics/RegularFile.h"
#include "diagnostics/TraceManager.h"
#include "monitor/MonitorArguments.h"

// One chip word of the command: its category bit, the name its messages use and its detail words.
struct TraceChipWord {
    // What the user types, matched exactly and in lower case; name below is only for messages, so
    // "cart" is reported as "Cartridge".
    const char* word;
    TraceCategory category;
    const char* name;
    // Typed detail word and the bit it switches, in the order the usage text shows them. It is
    // empty for the SID, which has a category but no details.
    std::vector<std::pair<const char*, TraceDetail>> details;
    // The detail bits of "all"; the CIAs share one group, and CIA1 has no iec detail.
    uint64_t allDetails() const {
        // ORs the bits into one mask, so that chipAll() can switch the whole group with a single
        // setDetail() call. A row without details yields 0.
        uint64_t bits = 0;
        for (const auto& d : details) bits |= traceBit(d.second);
        return bits;
    }
    // "<a|b|c>"
    std::string detailChoice() const {
        // The text starts as "<", so a size above 1 means a word is already in it and a separator
        // is due. The cia1 row gives <timer|irq|cnt>.
        std::string text = "<";
        for (const auto& d : details) text += std::string(text.size() > 1 ? "|" : "") + d.first;
        return text + ">";
    }
};

namespace {

using D = TraceDetail;

// The table is built on the first call and lives until the program ends, which keeps the pointers
// handed out by findChip() valid. Both CIA rows use the same timer, irq and cnt bits, so switching
// one of those details through cia1 switches it for cia2 as well; only their category bits differ.
const std::vector<TraceChipWord>& chipWords() {
    static const std::vector<TraceChipWord> chips = {
        {"cpu", TraceCategory::Cpu, "CPU",
         {{"exec", D::CpuExec}, {"irq", D::CpuIrq}, {"nmi", D::CpuNmi}, {"stack", D::CpuStack},
          {"branch", D::CpuBranch}, {"flags", D::CpuFlags}, {"ba", D::CpuBa}, {"jam", D::CpuJam}}},
        {"vic", TraceCategory::Vic, "VIC",
         {{"raster", D::VicRaster}, {"irq", D::VicIrq}, {"reg", D::VicReg}, {"badline", D::VicBadline},
          {"sprite", D::VicSprite}, {"bus", D::VicBus}, {"event", D::VicEvent}}},
        {"cia1", TraceCategory::Cia1, "CIA1", {{"timer", D::CiaTimer}, {"irq", D::CiaIrq}, {"cnt", D::CiaCnt}}},
        {"cia2", TraceCategory::Cia2, "CIA2",
         {{"timer", D::CiaTimer}, {"irq", D::CiaIrq}, {"cnt", D::CiaCnt}, {"iec", D::CiaIec}}},
        {"pla", TraceCategory::Pla, "PLA", {{"mode", D::PlaMode}, {"port", D::PlaPort}, {"resolve", D::PlaResolve}}},
        {"sid", TraceCategory::Sid, "SID", {}},
        {"cart", TraceCategory::Cart, "Cartridge",
         {{"bank", D::CartBank}, {"ctrl", D::CartCtrl}, {"line", D::CartLine}, {"mem", D::CartMem}}},
        {"mem", TraceCategory::Mem, "Memory",
         {{"cpu", D::MemCpu}, {"io", D::MemIo}, {"cart", D::MemCart}, {"port", D::MemPort}}},
    };
    return chips;
}

// Compares the text, not the pointers, because word is a std::string. Null means that the word
// names no chip, and execute() then falls back to the help.
const TraceChipWord* findChip(const std::string& word) {
    for (const auto& chip : chipWords()) {
        if (word == chip.word) return &chip;
    }
    return nullptr;
}

// These two tests define the action words for categories, details and "all" alike, so "trace cpu
// on" does the same as "trace cpu enable". The usage texts mention only the longer pair.
bool isEnableWord(const std::string& word) { return word == "enable" || word == "on"; }
bool isDisableWord(const std::string& word) { return word == "disable" || word == "off"; }

// Enabled (true), disabled (false) or no action word.
std::optional<bool> actionOf(const std::string& word) {
    if (isEnableWord(word)) return true;
    if (isDisableWord(word)) return false;
    return std::nullopt;
}

// The trailing space belongs to the text, as the callers append the chip's name directly.
const char* enabledWord(bool on) { return on ? "Enabled " : "Disabled "; }

// The full syntax for one chip, shown when words are missing or cannot be placed. The SID row
// returns early because it has no "all" form and its choice of details would come out as an empty
// "<>". The memory row gains the three range commands that only memoryGrammar() understands.
std::string usageBlock(const TraceChipWord& chip) {
    const std::string w = chip.word;
    if (chip.category == TraceCategory::Sid) return "Usage: trace sid enable|disable\n";
    std::string text = "Usage: trace " + w + " enable|disable\n" + "       trace " + w + " all enable|disable\n" +
                       "       trace " + w + " " + chip.detailChoice() + " enable|disable\n";
    if (chip.category == TraceCategory::Mem) {
        text += "       trace mem add <lo>-<hi>\n"
                "       trace mem list\n"
                "       trace mem clear\n";
    }
    return text;
}

// The narrower usage for "all" followed by something that is no action word, as in "trace cpu all
// maybe".
std::string allUsage(const TraceChipWord& chip) {
    return std::string("Usage: trace ") + chip.word + " all enable|disable\n";
}

// Shown by chipGrammar() when either the detail or the action was wrong, so it lists the possible
// details: for pla, <mode|port|resolve>.
std::string detailUsage(const TraceChipWord& chip) {
    return std::string("Usage: trace ") + chip.word + " " + chip.detailChoice() + " enable|disable\n";
}

// Hexadecimal digits after an optional "$", at most $FFFF; nothing else.
std::optional<uint16_t> parseHexWord(const std::string& text) {
    // Turns the parser's exception into an empty result, so that addMemoryRange() can test both
    // ends of a range in one condition. At most one leading "$" is removed: "$0800" and "0800"
    // both reach the parser as "0800".
    try {
        return parseHexDigits(!text.empty() && text[0] == '$' ? text.substr(1) : text);
    } catch (const MonitorNumberError&) {
        return std::nullopt;
    }
}

}  // namespace

// This text is written by hand, while usageBlock() and detailUsage() build theirs from the chip
// table. A chip or detail added to chipWords() works at once but has to be added here as well to
// be listed.
std::string TraceCommand::help() const {
    return
        "Trace - control tracing output and categories\n"
        "\n"
        "Usage:\n"
        "  trace                            Show global trace status (ON/OFF)\n"
        "  trace on|off                     Enable or disable tracing globally\n"
        "  trace cats|categories            List all top-level chip categories and their status\n"
        "  trace details                    List all CART/CIA/CPU/VIC/PLA/Memory detail categories and their status\n"
        "  trace dump                       Dump the current trace buffer to console\n"
        "  trace clear                      Clear stored trace data\n"
        "  trace file <path>                Write trace output to a file\n"
        "  trace status                     Show global, category, and detail trace status\n"
        "  trace all enable|disable         Enable or disable all trace categories and details\n"
        "\n"
        "Cartridge tracing:\n"
        "  trace cart enable               Enable Cartridge top-level tracing\n"
        "  trace cart disable              Disable Cartridge top-level tracing\n"
        "  trace cart all enable|disable   Enable or disable all Cartridge detail tracing\n"
        "  trace cart bank enable|disable  Cartridge bank/window tracing\n"
        "  trace cart ctrl enable|disable  Cartridge control-write tracing\n"
        "  trace cart line enable|disable  Cartridge GAME/EXROM/wiring tracing\n"
        "  trace cart mem enable|disable   Cartridge RAM/memory tracing\n"
        "\n"
        "CIA tracing:\n"
        "  trace cia1 enable                 Enable CIA1 top-level tracing\n"
        "  trace cia1 disable                Disable CIA1 top-level tracing\n"
        "  trace cia1 all enable|disable     Enable or disable CIA1 detail tracing\n"
        "  trace cia1 timer enable|disable   CIA1 timer tracing\n"
        "  trace cia1 irq enable|disable     CIA1 interrupt tracing\n"
        "  trace cia1 cnt enable|disable     CIA1 CNT-edge tracing\n"
        "  trace cia2 enable                 Enable CIA2 top-level tracing\n"
        "  trace cia2 disable                Disable CIA2 top-level tracing\n"
        "  trace cia2 all enable|disable     Enable or disable CIA2 detail tracing\n"
        "  trace cia2 timer enable|disable   CIA2 timer tracing\n"
        "  trace cia2 irq enable|disable     CIA2 interrupt tracing\n"
        "  trace cia2 cnt enable|disable     CIA2 CNT-edge tracing\n"
        "  trace cia2 iec enable|disable     CIA2 IEC bus tracing\n"
        "\n"
        "CPU tracing:\n"
        "  trace cpu enable                 Enable CPU top-level tracing\n"
        "  trace cpu disable                Disable CPU top-level tracing\n"
        "  trace cpu all enable|disable     Enable or disable all CPU detail tracing\n"
        "  trace cpu exec enable|disable    CPU instruction execution tracing\n"
        "  trace cpu irq enable|disable     CPU IRQ tracing\n"
        "  trace cpu nmi enable|disable     CPU NMI tracing\n"
        "  trace cpu stack enable|disable   CPU stack tracing\n"
        "  trace cpu branch enable|disable  CPU branch tracing\n"
        "  trace cpu flags enable|disable   CPU flags tracing\n"
        "  trace cpu ba enable|disable      CPU BA hold tracing\n"
        "  trace cpu jam enable|disable     CPU JAM/halt tracing\n"
        "\n"
        "Memory tracing:\n"
        "  trace mem enable                 Enable Memory top-level tracing\n"
        "  trace mem disable                Disable Memory top-level tracing\n"
        "  trace mem all enable|disable     Enable or disable all Memory detail tracing\n"
        "  trace mem cpu enable|disable     CPU read/write memory tracing\n"
        "  trace mem io enable|disable      I/O dispatch tracing\n"
        "  trace mem cart enable|disable    Cartridge/overlay memory tracing\n"
        "  trace mem port enable|disable    $0000/$0001 and port-side-effect tracing\n"
        "  trace mem add <lo>-<hi>          Add a traced address range (hex, inclusive)\n"
        "  trace mem list                   List currently traced memory ranges\n"
        "  trace mem clear                  Clear all traced memory ranges\n"
        "\n"
        "PLA tracing:\n"
        "  trace pla enable                 Enable PLA top-level tracing\n"
        "  trace pla disable                Disable PLA top-level tracing\n"
        "  trace pla all enable|disable     Enable or disable all PLA detail tracing\n"
        "  trace pla mode enable|disable    PLA mode/line-change tracing\n"
        "  trace pla port enable|disable    PLA $0001 port-write tracing\n"
        "  trace pla resolve enable|disable PLA address-resolution tracing\n"
        "\n"
        "SID tracing:\n"
        "  trace sid enable                 Enable SID tracing\n"
        "  trace sid disable                Disable SID tracing\n"
        "\n"
        "VIC tracing:\n"
        "  trace vic enable                 Enable VIC top-level tracing\n"
        "  trace vic disable                Disable VIC top-level tracing\n"
        "  trace vic all enable|disable     Enable or disable all VIC detail tracing\n"
        "  trace vic raster enable|disable  VIC raster tracing\n"
        "  trace vic irq enable|disable     VIC IRQ tracing\n"
        "  trace vic reg enable|disable     VIC register tracing\n"
        "  trace vic badline enable|disable VIC badline tracing\n"
        "  trace vic sprite enable|disable  VIC sprite tracing\n"
        "  trace vic bus enable|disable     VIC bus/AEC/BA tracing\n"
        "  trace vic event enable|disable   VIC general event tracing\n"
        "\n"
        "Notes:\n"
        "  - Addresses use $HHHH hex notation, e.g. $0800-$0FFF.\n"
        "  - 'trace mem add' does NOT enable the MEM category; use 'trace mem enable'.\n"
        "  - Global tracing must be ON for output: use 'trace on'.\n"
        "  - Enabling a CPU/VIC detail also enables that chip's top-level category.\n"
        "\n"
        "Examples:\n"
        "  trace on\n"
        "  trace status\n"
        "  trace details\n"
        "  trace file traces.txt\n"
        "  trace cpu irq enable\n"
        "  trace cpu all enable\n"
        "  trace vic raster enable\n"
        "  trace vic sprite enable\n"
        "  trace mem add $0800-$0FFF\n"
        "  trace mem enable\n"
        "  trace dump\n";
}

// Called after something was enabled: a category or detail can be set while the global switch is
// off, and the note says how to turn that on. It changes nothing itself.
void TraceCommand::warnIfTracingOff() const {
    if (!traceManager->isEnabled()) std::cout << "Tracing is not turned on. Run: trace on\n";
}

// The counterpart after something was disabled. Clearing categories or details leaves the global
// switch as it was, which the user might not expect after "trace all disable".
void TraceCommand::warnIfTracingOn() const {
    if (traceManager->isEnabled()) std::cout << "Tracing is still enabled globally. To disable it, run: trace off\n";
}

void TraceCommand::execute(MLMonitor&, const std::vector<std::string>& args) {
    // The private methods use the pointer without testing it, so this check has to stay ahead of
    // every path that leads to them.
    if (traceManager == nullptr) {
        std::cout << "Trace manager not available.\n";
        return;
    }
    // args[0] is the command word itself, so fewer than two entries means a bare "trace", which
    // only reports the global state.
    if (args.size() < 2) {
        std::cout << "Trace " << (traceManager->isEnabled() ? "ON" : "OFF") << "\n";
        return;
    }
    const std::string& word = args[1];
    if (isHelpRequest(word)) {
        std::cout << help();
    } else if (word == "on") {
        traceManager->setEnabled(true);
        std::cout << "Tracing enabled.\n";
    } else if (word == "off") {
        traceManager->setEnabled(false);  // prints and empties the buffer first
        std::cout << "Tracing disabled.\n";
    } else if (word == "all") {
        // "all" at this level covers every chip. The per-chip "all" comes as args[2] and is
        // handled by chipAll().
        traceAll(args);
    } else if (word == "cats" || word == "categories") {
        std::cout << traceManager->describeStatus() << "\n";
    } else if (word == "details") {
        std::cout << traceManager->describeDetails() << "\n";
    } else if (word == "status") {
        std::cout << "Trace " << (traceManager->isEnabled() ? "ON" : "OFF") << "\n"
                  << traceManager->describeStatus() << "\n"
                  << traceManager->describeDetails() << "\n";
    } else if (word == "dump") {
        traceManager->dumpBuffer();
    } else if (word == "clear") {
        traceManager->clearBuffer();
        std::cout << "Trace buffer cleared.\n";
    } else if (word == "file") {
        // The chip lookup comes after the fixed words, so a chip named like one of them, such as
        // "file", could never be reached.
        traceFile(args);
    } else if (const TraceChipWord* chip = findChip(word)) {
        // Memory has its own grammar because add, list and clear stand where other chips expect a
        // detail word.
        if (chip->category == TraceCategory::Mem) {
            memoryGrammar(*chip, args);
        } else {
            chipGrammar(*chip, args);
        }
    } else {
        std::cout << help();
    }
}

void TraceCommand::traceAll(const std::vector<std::string>& args) const {
    // A missing word and an unknown one both leave this empty, so both end in the usage line. The
    // value inside says whether to enable or disable, hence the two separate tests of on and *on.
    const auto on = args.size() > 2 ? actionOf(args[2]) : std::nullopt;
    if (!on) {
        std::cout << "Usage: trace all enable|disable\n";
        return;
    }
    if (*on) {
        // Sets categories as well as details, but not the global switch; warnIfTracingOff() points
        // that out when it is still off.
        traceManager->setAllCategories(true);
        traceManager->setAllDetails(true);
        std::cout << "Enabled all trace categories and details.\n";
        warnIfTracingOff();
    } else {
        traceManager->setAllDetails(false);
        traceManager->setAllCategories(false);
        std::cout << "Disabled all trace categories and details.\n";
        warnIfTracingOn();
    }
}

void TraceCommand::traceFile(const std::vector<std::string>& args) const {
    // Three entries are the minimum: "trace", "file" and the first word of the path.
    if (args.size() < 3) {
        std::cout << "Usage: trace file <path>\n";
        return;
    }
    // Takes the words from index 2 on, so a path typed with spaces is not cut off at its first
    // word.
    const std::string path = joinArguments(args, 2);
    // Opening is tried first, and a reason is looked for only after it failed. If outputRefusal()
    // has none to give, its text is empty and the last branch names just the path.
    if (traceManager->openFile(path)) {
        std::cout << "Trace file set to " << path << "\n";
    } else if (const std::string refusal = RegularFile::outputRefusal("Trace file", path); !refusal.empty()) {
        std::cout << "Unable to open trace file: " << refusal << "\n";
    } else {
        std::cout << "Unable to open trace file: " << path << "\n";
    }
}

// Handles "trace cpu enable", where the action directly follows the chip. False means that the
// word was no action, so the callers go on to read it as "all", a detail or a range command.
bool TraceCommand::switchCategory(const TraceChipWord& chip, const std::string& action) const {
    const auto on = actionOf(action);
    if (!on) return false;
    traceManager->setCategory(chip.category, *on);
    std::cout << enabledWord(*on) << chip.name << " tracing.\n";
    *on ? warnIfTracingOff() : warnIfTracingOn();
    return true;
}

// Two different things make this false: an action that is none of the four words, or a detail that
// the chip's row does not have. "trace cia1 iec enable" fails in the second way, since only the
// cia2 row lists iec. Nothing has been changed or printed in either case.
bool TraceCommand::switchDetail(const TraceChipWord& chip, const std::string& detail,
                                const std::string& action) const {
    const auto on = actionOf(action);
    if (!on) return false;
    for (const auto& [word, bit] : chip.details) {
        if (detail != word) continue;
        traceManager->setDetail(bit, *on);
        // Enabling a detail also enables its chip's category. Disabling one leaves the category
        // alone, because other details of the chip may still be in use.
        if (*on) traceManager->setCategory(chip.category, true);
        std::cout << enabledWord(*on) << chip.name << " " << detail << " tracing.\n";
        *on ? warnIfTracingOff() : warnIfTracingOn();
        return true;
    }
    return false;
}

// "all" followed by an action word: true when it was one.
bool TraceCommand::chipAll(const TraceChipWord& chip, const std::string& action) const {
    // The caller has already matched "all"; action is the word after it.
    const auto on = actionOf(action);
    if (!on) return false;
    if (*on) {
        // The category is switched on along with the details, but the disabling branch leaves it
        // set. After "trace vic all disable" the VIC category keeps whatever state it had.
        traceManager->setCategory(chip.category, true);
        // Passes the combined mask of the row. For a CIA it includes the bits shared with the
        // other CIA, so "trace cia1 all disable" clears timer, irq and cnt for both and leaves iec
        // untouched.
        traceManager->setDetail(chip.allDetails(), true);
        std::cout << "Enabled all " << chip.name << " trace details.\n";
        warnIfTracingOff();
    } else {
        traceManager->setDetail(chip.allDetails(), false);
        std::cout << "Disabled all " << chip.name << " trace details.\n";
        warnIfTracingOn();
    }
    return true;
}

// Reads the words after the chip from left to right: first an action for the category, then "all"
// or a detail with its own action. "trace cpu irq off" fails switchCategory() because "irq" is no
// action, and then reaches switchDetail() with "irq" and "off".
void TraceCommand::chipGrammar(const TraceChipWord& chip, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << usageBlock(chip);
        return;
    }
    if (switchCategory(chip, args[2])) return;
    // The SID has nothing beyond its category switch, so a word that was no action can only be
    // answered with the usage.
    if (chip.category == TraceCategory::Sid) {
        std::cout << usageBlock(chip);
        return;
    }
    // From here on args[3] is read. "trace cpu irq" without an action stops here and gets the
    // whole usage block.
    if (args.size() < 4) {
        std::cout << usageBlock(chip);
        return;
    }
    // Has to come before the detail lookup, as "all" is in no chip's detail list and would be
    // refused there.
    if (args[2] == "all") {
        if (!chipAll(chip, args[3])) std::cout << allUsage(chip);
        return;
    }
    if (!switchDetail(chip, args[2], args[3])) std::cout << detailUsage(chip);
}

// Starts like chipGrammar(), but a word that fits no switch is not yet an error: it may still be
// add, list or clear. The usage block is printed only after those have been tried too.
void TraceCommand::memoryGrammar(const TraceChipWord& chip, const std::vector<std::string>& args) const {
    if (args.size() < 3) {
        std::cout << usageBlock(chip);
        return;
    }
    const std::string& word = args[2];
    if (switchCategory(chip, word)) return;
    // Four words can be a switch or a range command. "trace mem add $0800-$0FFF" passes through
    // switchDetail() without effect, since the range is no action word, and goes on to the add
    // branch below.
    if (args.size() > 3) {
        if (word == "all") {
            if (!chipAll(chip, args[3])) std::cout << allUsage(chip);
            return;
        }
        if (switchDetail(chip, word, args[3])) return;
    }
    if (word == "add") {
        if (args.size() < 4) {
            std::cout << "Usage: trace mem add <lo>-<hi>\n";
        } else {
            addMemoryRange(args[3]);
        }
    } else if (word == "list") {
        // An empty description means that no ranges are set, and gets a sentence of its own
        // instead of a blank line.
        const std::string ranges = traceManager->describeMemoryRanges();
        std::cout << (ranges.empty() ? "No memory trace ranges.\n" : ranges + "\n");
    } else if (word == "clear") {
        traceManager->clearMemoryRanges();
        std::cout << "Cleared memory trace ranges.\n";
    } else {
        std::cout << usageBlock(chip);
    }
}

void TraceCommand::addMemoryRange(const std::string& range) const {
    // Splits at the first dash. "$0800-$0FFF" has it at index 5, which leaves "$0800" and "$0FFF"
    // and gives the ends 0x0800 and 0x0FFF. Without a dash both ends stay empty and the range is
    // refused below.
    const size_t dash = range.find('-');
    const auto low = dash == std::string::npos ? std::nullopt : parseHexWord(range.substr(0, dash));
    const auto high = dash == std::string::npos ? std::nullopt : parseHexWord(range.substr(dash + 1));
    // The ends may be equal, which traces a single address. A reversed range such as $0FFF-$0800
    // is refused, not swapped.
    if (!low || !high || *high < *low) {
        std::cout << "Invalid range: " << range << ". Use $HHHH-$HHHH\n";
        return;
    }
    // Both ends belong to the range. Adding one does not switch on the memory category, which
    // takes a separate "trace mem enable".
    traceManager->addMemoryRange(*low, *high);
    std::cout << "Added memory trace range $" << formatHex(*low, 4) << "-$" << formatHex(*high, 4) << "\n";
}
