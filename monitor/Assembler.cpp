/*
 * Turns one line of assembly text into the bytes of one instruction. assembleLine splits off the
 * mnemonic, parseOperand derives an addressing mode and a 16-bit value from the shape of the
 * remaining text, and lookupOpcode finds the opcode for that pair. A branch is adjusted between
 * the last two steps, because its operand looks like a plain address until the mnemonic is
 * considered. Nothing is kept between calls, and bad input leaves by exception.
 */
#include "monitor/Assembler.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "monitor/MonitorArguments.h"

namespace {

// The hexadecimal digits after an operand's "$", all of them, at most $FFFF: "$1G" is refused, not $01.
uint16_t hexNumber(const std::string& text) { return parseHexDigits(text); }

// Only the text is folded to upper case, so the tail must be passed in upper case: "),Y" matches
// "($fb),y".
bool endsWithIndex(const std::string& text, const char* tail) {
    const size_t length = std::char_traits<char>::length(tail);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[text.size() - length + i])) != tail[i]) return false;
    }
    return true;
}

std::runtime_error unsupported(const std::string& cleaned) {
    return std::runtime_error("Unsupported operand format: " + cleaned);
}

// "$nn" inside an indirect form: the "$" is required, the value read after it.
uint16_t dollarNumber(const std::string& inner, const char* invalidText, const std::string& cleaned) {
    if (inner.empty() || inner[0] != '$') throw std::runtime_error(invalidText + cleaned);
    return hexNumber(inner.substr(1));
}

bool isBranch(const std::string& mnemonic) {
    static const char* const kBranches[] = {"BPL", "BMI", "BVC", "BVS", "BCC", "BCS", "BNE", "BEQ"};
    for (const char* name : kBranches) {
        if (mnemonic == name) return true;
    }
    return false;
}

}  // namespace

AddressingMode Assembler::parseOperand(const std::string& operandText, uint16_t& outValue) {
    // Blanks are dropped everywhere, so "( $FB ) , Y" reads as "($FB),Y". The implied and
    // accumulator forms return without writing outValue, so the caller must initialise it.
    std::string text;
    for (char c : operandText) {
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    }
    if (text.empty()) return AddressingMode::Implied;

    if (text[0] == '#') {
        if (text.size() < 2 || text[1] != '$') throw unsupported(text);
        outValue = hexNumber(text.substr(2));
        return AddressingMode::Immediate;
    }
    if (text[0] == '(') {
        // The indexed forms must be tried before the plain indirect one, which also starts with
        // "(". For "($FB,X)", 7 characters long, substr(1, 3) leaves "$FB"; the size test keeps
        // the subtraction from going below one character.
        if (text.size() > 4 && endsWithIndex(text, ",X)")) {
            outValue = dollarNumber(text.substr(1, text.size() - 4), "Invalid (zp,X) operand: ", text);
            if (outValue > 0xFF) throw std::runtime_error("(zp,X) operand out of range: " + text);
            return AddressingMode::IndexedIndirectX;
        }
        if (text.size() > 4 && endsWithIndex(text, "),Y")) {
            outValue = dollarNumber(text.substr(1, text.size() - 4), "Invalid (zp),Y operand: ", text);
            if (outValue > 0xFF) throw std::runtime_error("(zp),Y operand out of range: " + text);
            return AddressingMode::IndirectIndexedY;
        }
        const std::string inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        outValue = dollarNumber(inner, "Invalid indirect operand: ", text);
        // The value decides, not the digit count: "($00FF)" is refused just like "($FF)".
        if (outValue < 0x100) throw std::runtime_error("Invalid absolute indirect operand: " + text);
        return AddressingMode::Indirect;
    }
    // A single character is accepted only as the accumulator; any other one ends in an exception.
    if (text.size() == 1) {
        if (text == "A" || text == "a") return AddressingMode::Accumulator;
        if (text == "$") outValue = hexNumber("");
        throw unsupported(text);
    }
    if (text[0] != '$') throw unsupported(text);
    if (text.size() == 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[1]))) throw unsupported(text);
        outValue = hexNumber(text.substr(1));
        return AddressingMode::ZeroPage;
    }
    // Index letters in either case.
    if (endsWithIndex(text, ",X")) {
        // Drops the "$" and the two-character tail: "$D020,X" has 7 characters, so 4 remain,
        // "D020". Shorter texts have already been handled, so the length cannot underflow.
        outValue = hexNumber(text.substr(1, text.size() - 3));
        // Zero page is chosen by value, so "$00FB,X" gives the zero-page form although four digits
        // were typed.
        return outValue < 0x100 ? AddressingMode::ZeroPageX : AddressingMode::AbsoluteX;
    }
    if (endsWithIndex(text, ",Y")) {
        outValue = hexNumber(text.substr(1, text.size() - 3));
        return outValue < 0x100 ? AddressingMode::ZeroPageY : AddressingMode::AbsoluteY;
    }
    outValue = hexNumber(text.substr(1));
    return outValue < 0x100 ? AddressingMode::ZeroPage : AddressingMode::Absolute;
}

uint8_t Assembler::lookupOpcode(const std::string& mnemonic, AddressingMode mode) {
    const OpcodeLookup& lookup = opcodeLookup();
    const auto found = lookup.find(OpcodeKey{mnemonic, mode});
    if (found == lookup.end()) {
        throw std::runtime_error("Unsupported mnemonic/mode: " + mnemonic + " (" + std::to_string(int(mode)) + ")");
    }
    return found->second;
}

AssembledInstruction Assembler::assembleLine(const std::string& line, uint16_t address) {
    // Without a newline, find returns npos and substr keeps the whole line.
    const std::string firstLine = line.substr(0, line.find('\n'));
    size_t begin = 0;
    while (begin < firstLine.size() && std::isspace(static_cast<unsigned char>(firstLine[begin]))) ++begin;
    size_t end = begin;
    while (end < firstLine.size() && !std::isspace(static_cast<unsigned char>(firstLine[end]))) ++end;
    std::string mnemonic = firstLine.substr(begin, end - begin);
    for (char& c : mnemonic) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string operandText = firstLine.substr(end);

    uint16_t value = 0;
    AddressingMode mode;
    try {
        mode = parseOperand(operandText, value);
    } catch (const std::exception& error) {
        throw std::runtime_error("Error parsing line '" + line + "': " + error.what());
    }

    // A branch names its target; a target in the zero page is a target all the same.
    if (isBranch(mnemonic) && (mode == AddressingMode::Absolute || mode == AddressingMode::ZeroPage)) {
        // The subtraction wraps at 16 bits, so backward branches show up as large distances. The
        // offset counts from address + 2 and must fit a signed byte, which allows distances 0 to
        // 129 and 65410 to 65535. From $1000, target $1081 gives 129 and offset $7F, target $1000
        // gives 0 and $FE, and target $0F82 gives 65410 and $80.
        const uint16_t distance = uint16_t(value - address);
        if (distance >= 130 && distance <= 65409) throw std::runtime_error("Branch target out of range: " + operandText);
        value = uint8_t(distance - 2);
        mode = AddressingMode::Relative;
    }

    AssembledInstruction result;
    result.opcode = lookupOpcode(mnemonic, mode);
    // The table's length decides how many operand bytes follow, low byte first: value $C000 with
    // length 3 adds $00, then $C0.
    const int32_t length = opcodeTable()[result.opcode].length;
    result.bytes.push_back(result.opcode);
    if (length >= 2) result.bytes.push_back(uint8_t(value & 0xFF));
    if (length == 3) result.bytes.push_back(uint8_t(value >> 8));
    result.address = address;
    // Wraps past the top of memory: 3 bytes at $FFFE give $0001.
    result.nextAddress = uint16_t(address + length);
    return result;
}
