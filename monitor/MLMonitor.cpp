/*
 * Runs the monitor's command line and holds the breakpoints, watches and messages its commands
 * work with. executeCommand captures what a line prints, lets handleLine find and run the command,
 * and returns the text, after copying it to the output file if one is on. An assembler in
 * interactive mode receives lines before any other command. Breakpoints and watches are each kept
 * twice, as a container for listing and as a bit per address, and the two must change together.
 * Hits are queued as messages under a mutex until takeMessages collects them.
 */
#include "monitor/MLMonitor.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <sstream>

#include "board/Memory.h"
#include "diagnostics/RegularFile.h"
#include "monitor/AssembleCommand.h"
#include "monitor/BreakpointCommand.h"
#include "monitor/CartridgeCommand.h"
#include "monitor/CIACommand.h"
#include "monitor/CPUCommand.h"
#include "monitor/DisassembleCommand.h"
#include "monitor/DriveCommand.h"
#include "monitor/ExportDisassemblyCommand.h"
#include "monitor/GoCommand.h"
#include "monitor/IECCommand.h"
#include "monitor/IRQCommand.h"
#include "monitor/LogCommand.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MemoryDumpCommand.h"
#include "monitor/MemoryEditCommand.h"
#include "monitor/MemoryEditDirectCommand.h"
#include "monitor/MonitorArguments.h"
#include "monitor/NextCommand.h"
#include "monitor/PLACommand.h"
#include "monitor/REUCommand.h"
#include "monitor/ResetCommand.h"
#include "monitor/SIDCommand.h"
#include "monitor/StepCommand.h"
#include "monitor/TapeCommand.h"
#include "monitor/TraceCommand.h"
#include "monitor/VICCommand.h"
#include "monitor/WatchCommand.h"

namespace {

// Where each command stands inside its category block of the "help" listing; a word not named here
// follows the named ones in alphabetical order.
const std::vector<std::string>& listingOrder() {
    static const std::vector<std::string> order = {
        "trace", "n",   "cpu", "g",    "t",   "cart",  "cia",          "pla",   "sid", "vic",  "watch", "a", "d",
        "bp",    "log", "exportdisasm", "drive", "iec", "tape", "irq", "reu",   "ed",  "e",    "m",     "reset"};
    return order;
}

// The position in the list is the rank: "trace" gives 0 and "g" gives 3. A word that is not listed
// gives the list's size, which is higher than the rank of any listed word.
size_t listingRank(const std::string& word) {
    const auto& order = listingOrder();
    return size_t(std::find(order.begin(), order.end(), word) - order.begin());
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits at runs of white space, so a blank line gives no words and leading spaces do not matter.
std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Restores standard output's buffer and format on every way out of a captured command, so neither
// the capture nor a base or fill a command set outlives the line.
class OutputCapture {
public:
    // Swapping the buffer leaves the stream's format settings alone, so reading them afterwards
    // still yields the values from before the command.
    OutputCapture() : oldBuffer(std::cout.rdbuf(captured.rdbuf())), oldFlags(std::cout.flags()),
                      oldFill(std::cout.fill()), oldPrecision(std::cout.precision()) {}
    ~OutputCapture() {
        // The old buffer must go back before captured is destroyed, or std::cout would keep
        // pointing at a buffer that no longer exists.
        std::cout.rdbuf(oldBuffer);
        std::cout.flags(oldFlags);
        std::cout.fill(oldFill);
        std::cout.precision(oldPrecision);
        // A width set but not yet used would otherwise pad the next thing printed.
        std::cout.width(0);
    }
    std::string text() const { return captured.str(); }

private:
    // Declared first because members are constructed in this order, and oldBuffer's initializer
    // already uses this stream's buffer.
    std::ostringstream captured;
    std::streambuf* oldBuffer;
    std::ios::fmtflags oldFlags;
    char oldFill;
    std::streamsize oldPrecision;
};

}  // namespace

MLMonitor::MLMonitor() {
    registerCommand(std::make_unique<AssembleCommand>());
    registerCommand(std::make_unique<BreakpointCommand>());
    registerCommand(std::make_unique<CartridgeCommand>());
    registerCommand(std::make_unique<CIACommand>());
    registerCommand(std::make_unique<CPUCommand>());
    registerCommand(std::make_unique<DisassembleCommand>());
    registerCommand(std::make_unique<DriveCommand>());
    registerCommand(std::make_unique<ExportDisassemblyCommand>());
    registerCommand(std::make_unique<GoCommand>());
    registerCommand(std::make_unique<IECCommand>());
    registerCommand(std::make_unique<IRQCommand>());
    registerCommand(std::make_unique<LogCommand>());
    registerCommand(std::make_unique<MemoryDumpCommand>());
    registerCommand(std::make_unique<MemoryEditCommand>());
    registerCommand(std::make_unique<MemoryEditDirectCommand>());
    registerCommand(std::make_unique<NextCommand>());
    registerCommand(std::make_unique<PLACommand>());
    registerCommand(std::make_unique<ResetCommand>());
    registerCommand(std::make_unique<REUCommand>());
    registerCommand(std::make_unique<SIDCommand>());
    registerCommand(std::make_unique<StepCommand>());
    registerCommand(std::make_unique<TapeCommand>());
    registerCommand(std::make_unique<TraceCommand>());
    registerCommand(std::make_unique<VICCommand>());
    registerCommand(std::make_unique<WatchCommand>());
}

MLMonitor::~MLMonitor() {
    if (outputFile.is_open()) outputFile.close();
}

// The name is read before the move, which leaves command empty. A second command with the same
// name replaces the first.
void MLMonitor::registerCommand(std::unique_ptr<MonitorCommand> command) {
    const std::string word = command->name();
    commands[word] = std::move(command);
}

// The trace command holds its own pointer to the manager, so both are set here; setting the member
// alone would leave the command with the old one.
void MLMonitor::attachTraceManager(TraceManager* manager) {
    traceManager = manager;
    if (auto* trace = dynamic_cast<TraceCommand*>(findCommand("trace"))) trace->attachTraceManager(manager);
}

// Uses find rather than the index operator, which would add an empty entry for each mistyped word.
// The monitor keeps ownership of the command returned.
MonitorCommand* MLMonitor::findCommand(const std::string& word) const {
    const auto found = commands.find(word);
    return found == commands.end() ? nullptr : found->second.get();
}

std::string MLMonitor::executeCommand(const std::string& line) {
    std::string output;
    {
        // The block ends the capture before the file is written. Errors are caught inside it, so
        // their text becomes part of the output and no exception leaves a command line.
        OutputCapture capture;
        try {
            handleLine(line);
        } catch (const std::exception& error) {
            std::cout << "Error executing command: " << error.what() << "\n";
        } catch (...) {
            std::cout << "Error executing command: unknown exception\n";
        }
        output = capture.text();
    }
    // Runs after the command, with the settings it left behind: the line "out on" is itself
    // written to the new file, while "out off" is not.
    teeToOutputFile(line, output);
    return output;
}

void MLMonitor::handleLine(const std::string& line) {
    auto* assembler = dynamic_cast<AssembleCommand*>(findCommand("a"));
    // Comes before any splitting, so during interactive assembly even "exit" or "help" goes to the
    // assembler, and it receives the line unchanged.
    if (assembler != nullptr && assembler->isInteractive()) {
        assembler->handleInteractiveLine(*this, line);
        return;
    }
    std::vector<std::string> args = splitLine(line);
    if (args.empty()) return;
    // Only the command word is lower-cased. File names and other arguments keep their case, and
    // commands that ignore it must see to that themselves.
    args[0] = lowerCase(args[0]);
    const std::string& word = args[0];
    // These words, like "out" and "help", are handled before the table lookup, so a registered
    // command with one of these names could not be reached by typing it.
    if (word == "exit" || word == "quit" || word == "q") {
        active = false;
        return;
    }
    if (word == "out" || word == "capture") {
        handleOutCommand(args);
        return;
    }
    if (word == "help" || word == "h" || word == "?") {
        if (args.size() < 2) {
            printHelpListing();
            return;
        }
        const std::string topic = lowerCase(args[1]);
        const MonitorCommand* command = findCommand(topic);
        if (command == nullptr) {
            std::cout << "Unknown command: " << topic << "\n";
            return;
        }
        const std::string text = command->help();
        std::cout << text;
        // Ends the text with a line break if the command's help does not, so that what follows
        // starts on a new line.
        if (text.empty() || text.back() != '\n') std::cout << "\n";
        return;
    }
    MonitorCommand* command = findCommand(word);
    if (command == nullptr) {
        std::cout << "Unknown command: " << word << "\n";
        return;
    }
    command->execute(*this, args);
}

// Groups the commands by category, then sorts each group by listingRank and, where ranks are
// equal, by name. The pointers are borrowed from commands and live only for this call.
void MLMonitor::printHelpListing() const {
    std::map<std::string, std::vector<const MonitorCommand*>> blocks;  // byte order of the categories
    for (const auto& [word, command] : commands) blocks[command->category()].push_back(command.get());
    std::cout << "Available commands:\n";
    for (auto& [category, members] : blocks) {
        std::sort(members.begin(), members.end(), [](const MonitorCommand* a, const MonitorCommand* b) {
            const std::string nameA = a->name();
            const std::string nameB = b->name();
            const size_t rankA = listingRank(nameA);
            const size_t rankB = listingRank(nameB);
            return rankA != rankB ? rankA < rankB : nameA < nameB;
        });
        std::cout << "  " << category << ":\n";
        for (const MonitorCommand* command : members) std::cout << "    " << command->summary() << "\n";
    }
}

// Uses the same test as handleLine, so the prompt shows who will receive the next line.
std::string MLMonitor::prompt() const {
    const auto* assembler = dynamic_cast<const AssembleCommand*>(findCommand("a"));
    if (assembler != nullptr && assembler->isInteractive()) return assembler->promptText();
    return "> ";
}

void MLMonitor::handleOutCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cout << "Usage:\n  out on <file>\n  out off\n  out status\n";
        return;
    }
    const std::string action = lowerCase(args[1]);
    if (action == "on") {
        const std::string path = args.size() > 2 ? args[2] : "mlmonitor_output.txt";
        // The current file is closed before the new path is examined, so a failed "out on" leaves
        // the capture off instead of going on with the old file.
        if (outputFile.is_open()) outputFile.close();
        // Drops error bits left from earlier use of the stream.
        outputFile.clear();
        const std::string refusal = RegularFile::outputRefusal("Output file", path);
        // An empty refusal means the path may be opened. Append mode keeps what an existing file
        // already holds.
        if (refusal.empty()) outputFile.open(path, std::ios::out | std::ios::app);
        if (outputFile.is_open()) {
            outputEnabled = true;
            outputPath = path;
            std::cout << "Monitor output file enabled: " << path << "\n";
        } else {
            outputEnabled = false;
            outputPath.clear();
            std::cout << "Unable to open output file: " << (refusal.empty() ? path : refusal) << "\n";
        }
    } else if (action == "off") {
        if (outputFile.is_open()) outputFile.close();
        outputEnabled = false;
        std::cout << "Monitor output file disabled";
        // outputPath is kept when the capture is switched off, so a repeated "out off" still names
        // the last file.
        if (!outputPath.empty()) std::cout << ": " << outputPath;
        std::cout << "\n";
    } else if (action == "status") {
        if (outputEnabled && outputFile.is_open())
            std::cout << "Monitor output file is ON: " << outputPath << "\n";
        else
            std::cout << "Monitor output file is OFF\n";
    } else {
        std::cout << "Unknown out command: " << action << "\n";
    }
}

// Writes the line behind "> ", then its output, then a blank line as separator. The mark is the
// same during interactive assembly, whatever prompt was on screen. Flushing each time lets the
// file be read while the monitor is still open.
void MLMonitor::teeToOutputFile(const std::string& line, const std::string& output) {
    if (!outputEnabled || !outputFile.is_open()) return;
    outputFile << "> " << line << "\n";
    if (!output.empty()) {
        outputFile << output;
        if (output.back() != '\n') outputFile << "\n";
    }
    outputFile << "\n";
    outputFile.flush();
}

// ---- Stores ----

void MLMonitor::addBreakpoint(uint16_t address) {
    // Set and bits are updated as a pair; adding an address twice changes nothing.
    breakpointSet.insert(address);
    setBit(breakpointBits, address, true);
}

void MLMonitor::removeBreakpoint(uint16_t address) {
    breakpointSet.erase(address);
    setBit(breakpointBits, address, false);
}

void MLMonitor::clearBreakpoints() {
    breakpointSet.clear();
    breakpointBits.fill(0);
}

void MLMonitor::listBreakpoints() const {
    size_t index = 0;
    for (uint16_t address : breakpointSet) {
        // The number in brackets is only the position in this listing, counted from 0. It is not
        // stored and can shift when a breakpoint is added or removed.
        std::cout << "[" << index++ << "]  $" << hexWordText(address) << "\n" << std::flush;
    }
}

// Takes the current content of the address as the value later writes are compared with; without
// memory to read, it starts from 0.
void MLMonitor::addWriteWatch(uint16_t address) {
    const uint8_t value = backend != nullptr && backend->memory != nullptr ? backend->memory->read(address) : 0;
    setWriteWatch(address, value);
    std::cout << "Watchpoint set at $" << hexWordText(address) << " (initial value = $" << hexByteText(value)
              << ")\n";
}

// Sets the watch without printing. For an address already watched, it replaces the value to
// compare with.
void MLMonitor::setWriteWatch(uint16_t address, uint8_t value) {
    writeWatchMap[address] = value;
    setBit(writeWatchBits, address, true);
}

void MLMonitor::removeWriteWatch(uint16_t address) {
    // erase returns how many entries it removed, which tells a cleared watch from one that was
    // never set.
    if (writeWatchMap.erase(address) != 0) {
        setBit(writeWatchBits, address, false);
        std::cout << "Watchpoint cleared at $" << hexWordText(address) << "\n";
    } else {
        std::cout << "No watchpoint found at $" << hexWordText(address) << "\n";
    }
}

void MLMonitor::clearWriteWatches() {
    // The addresses are printed first, because they are gone once the map is cleared.
    for (const auto& [address, value] : writeWatchMap) std::cout << "Watchpoint cleared at $" << hexWordText(address) << "\n";
    writeWatchMap.clear();
    writeWatchBits.fill(0);
    std::cout << "All writeWatches cleared.\n";
}

// Returns a copy, so a caller can remove watches while going through the list.
std::vector<uint16_t> MLMonitor::writeWatchAddresses() const {
    std::vector<uint16_t> addresses;
    for (const auto& [address, value] : writeWatchMap) addresses.push_back(address);
    return addresses;
}

void MLMonitor::addReadWatch(uint16_t address) {
    readWatchSet.insert(address);
    setBit(readWatchBits, address, true);
    std::cout << "Read watchpoint set at $" << hexWordText(address) << "\n";
}

// Works like removeWriteWatch, on the read set and its bits; the bit is touched only if the
// address was in the set.
void MLMonitor::removeReadWatch(uint16_t address) {
    if (readWatchSet.erase(address) != 0) {
        setBit(readWatchBits, address, false);
        std::cout << "Read watchpoint cleared at $" << hexWordText(address) << "\n";
    } else {
        std::cout << "No read watchpoint found at $" << hexWordText(address) << "\n";
    }
}

void MLMonitor::clearReadWatches() {
    for (uint16_t address : readWatchSet) std::cout << "Read watchpoint cleared at $" << hexWordText(address) << "\n";
    readWatchSet.clear();
    readWatchBits.fill(0);
    std::cout << "All read watchpoints cleared.\n";
}

std::vector<uint16_t> MLMonitor::readWatchAddresses() const {
    return std::vector<uint16_t>(readWatchSet.begin(), readWatchSet.end());
}

namespace {

// Fills the digits from the right, four bits at a time, and leaves zeros in front: 5 with two
// digits gives "05". Bits beyond the requested digits are dropped.
std::string lowerHex(unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace

// Does not look the address up, so the caller must already know that it is watched. Each call
// queues a message and answers true.
bool MLMonitor::readWatchHit(uint16_t address, uint8_t value) {
    postMessage(">>> Read watchpoint hit at $" + lowerHex(address, 4) + " (value=$" + lowerHex(value, 2) + ")");
    return true;
}

// Counts as a hit only if the written value differs from the stored one, which it then replaces.
// With $00 stored, writing $05 reports old=$00 new=$05; writing $05 again answers false.
bool MLMonitor::writeWatchHit(uint16_t address, uint8_t value) {
    const auto entry = writeWatchMap.find(address);
    if (entry == writeWatchMap.end() || entry->second == value) return false;
    const uint8_t old = entry->second;
    entry->second = value;
    postMessage(">>> Watchpoint hit at $" + lowerHex(address, 4) + ": old=$" + lowerHex(old, 2) + " new=$" +
                lowerHex(value, 2));
    return true;
}

void MLMonitor::requestBreak() {
    // The flag is set even when there is no backend to open the monitor.
    breakRequested = true;
    if (backend != nullptr) backend->openMonitor();
}

void MLMonitor::postMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(messageMutex);
    pendingMessages.push_back(text);
}

std::vector<std::string> MLMonitor::takeMessages() {
    // The swap hands over the whole queue and leaves it empty under the same lock, so no message
    // is lost or delivered twice.
    std::lock_guard<std::mutex> lock(messageMutex);
    std::vector<std::string> taken;
    taken.swap(pendingMessages);
    return taken;
}

// Recognizes a loop that waits for a raster line by the bytes before its branch; address is that
// of the branch opcode. line is written only when the answer is true.
bool MLMonitor::detectRasterWait(uint16_t address, uint8_t& line) {
    if (backend == nullptr || backend->memory == nullptr) return false;
    Memory& memory = *backend->memory;
    // The cast wraps the address at 64K, so looking back five bytes from $0002 reads $FFFD.
    auto at = [&](int offset) { return memory.read(uint16_t(address + offset)); };
    const uint8_t opcode = at(0);
    // $D0 is BNE and $F0 is BEQ.
    if (opcode != 0xD0 && opcode != 0xF0) return false;
    // LDA $D012, then CMP with an immediate value, whose operand sits just before the branch. For
    // AD 12 D0 C9 F8 D0, the line is $F8.
    if (at(-5) == 0xAD && at(-4) == 0x12 && at(-3) == 0xD0 && at(-2) == 0xC9) {
        line = at(-1);
        return true;
    }
    // LDY with an immediate value, then CPY $D012. The line is the LDY operand, four bytes before
    // the branch: A0 32 CC 12 D0 D0 gives $32.
    if (at(-5) == 0xA0 && at(-3) == 0xCC && at(-2) == 0x12 && at(-1) == 0xD0) {
        line = at(-4);
        return true;
    }
    return false;
}
