/*
 * Cuts a program file down to its RAM image and works out which typed line starts it.
 * ProgramStart::of reads the image's first BASIC line and, when that is a SYS, lets SysExpression
 * compute the target; typed() then turns the result into keyboard text. SysExpression is a
 * recursive descent parser whose methods share one read position, and an empty optional carries a
 * failure up through its levels.
 */
#include "conformance/ProgramStart.h"

#include <span>

#include "machine/MediaManager.h"

namespace {

// BASIC tokens an address expression may use.
constexpr uint8_t kTokenSys = 0x9E;
constexpr uint8_t kTokenPlus = 0xAA;
constexpr uint8_t kTokenMinus = 0xAB;
constexpr uint8_t kTokenTimes = 0xAC;
constexpr uint8_t kTokenPeek = 0xC2;

// Evaluates the argument of a SYS the way BASIC would for the forms programs use: decimal numbers,
// PEEK(...), parentheses, + - and *. Stops at the end of the statement; any other token fails.
class SysExpression {
public:
    // Keeps a view of the text and a reference to the function, so both must outlive the object;
    // of() uses it as a temporary within one expression.
    SysExpression(std::span<const uint8_t> text, const std::function<uint8_t(uint16_t)>& peek)
        : text(text), peek(peek) {}

    // Works once per object, since the read position is not reset. "2061:" gives 2061, while
    // "2061,5" gives nothing because the comma is left over.
    std::optional<int64_t> evaluate() {
        const std::optional<int64_t> value = sum();
        skipSpaces();
        const bool statementEnds = at >= text.size() || text[at] == 0 || text[at] == ':';
        return statementEnds ? value : std::nullopt;
    }

private:
    // Works from left to right, so 10-3-2 is 5. product() takes each operand whole, which makes *
    // bind tighter: with PEEK(43)=1 and PEEK(44)=8, PEEK(43)+256*PEEK(44)+26 is 1+2048+26 = 2075.
    std::optional<int64_t> sum() {
        std::optional<int64_t> value = product();
        while (value) {
            skipSpaces();
            if (accept(kTokenPlus)) {
                const auto right = product();
                value = right ? std::optional<int64_t>(*value + *right) : std::nullopt;
            } else if (accept(kTokenMinus)) {
                const auto right = product();
                value = right ? std::optional<int64_t>(*value - *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }
    std::optional<int64_t> product() {
        std::optional<int64_t> value = factor();
        while (value) {
            skipSpaces();
            if (!accept(kTokenTimes)) break;
            const auto right = factor();
            value = right ? std::optional<int64_t>(*value * *right) : std::nullopt;
        }
        return value;
    }
    // There is no case for a sign, so a leading minus ends in number(), which finds no digit and
    // fails.
    std::optional<int64_t> factor() {
        skipSpaces();
        if (accept(kTokenPeek)) {
            skipSpaces();
            const std::optional<int64_t> address = parenthesised();
            // Checked before the cast, which would otherwise wrap 65536 round to address 0.
            if (!address || *address < 0 || *address > 0xFFFF) return std::nullopt;
            return peek(static_cast<uint16_t>(*address));
        }
        if (at < text.size() && text[at] == '(') return parenthesised();
        return number();
    }
    std::optional<int64_t> parenthesised() {
        if (!accept('(')) return std::nullopt;
        const std::optional<int64_t> value = sum();
        skipSpaces();
        return value && accept(')') ? value : std::nullopt;
    }
    std::optional<int64_t> number() {
        int64_t value = 0;
        size_t digits = 0;
        while (at < text.size() && (text[at] >= '0' && text[at] <= '9')) {
            value = value * 10 + (text[at] - '0');
            // Tested after each digit, so a long run of digits is refused well before the 64-bit
            // value could overflow. Values above $FFFF may still serve as intermediate results;
            // of() checks the final one.
            if (value > 0xFFFFFF) return std::nullopt;
            ++at;
            ++digits;
            skipSpaces();  // BASIC ignores spaces inside a number
        }
        return digits > 0 ? std::optional<int64_t>(value) : std::nullopt;
    }
    // Moves on only when the byte matches, so callers can try one token after another at the same
    // position.
    bool accept(uint8_t token) {
        if (at < text.size() && text[at] == token) {
            ++at;
            return true;
        }
        return false;
    }
    void skipSpaces() {
        while (at < text.size() && text[at] == ' ') ++at;
    }

    std::span<const uint8_t> text;
    const std::function<uint8_t(uint16_t)>& peek;
    size_t at = 0;
};

}  // namespace

std::optional<ProgramImage> ProgramImage::fromPrg(const std::vector<uint8_t>& file, std::string& error) {
    MediaManager::ProgramLayout layout;
    if (!MediaManager::programLayout(file, layout, error)) return std::nullopt;
    ProgramImage image;
    image.load = layout.loadAddress;
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(layout.offset);
    image.bytes.assign(first, first + static_cast<std::ptrdiff_t>(layout.length));
    return image;
}

std::string ProgramStart::typed() const {
    return kind == Kind::Sys ? "SYS" + std::to_string(address) + "\r" : std::string("RUN\r");
}

ProgramStart ProgramStart::of(const ProgramImage& image, const std::function<uint8_t(uint16_t)>& peek) {
    ProgramStart start;
    // Asks for at least five bytes from $0801 on: link, line number and one byte of the line. The
    // fixed offsets read below rely on this.
    const bool coversBasic = image.load <= kBasicStart && image.end() > kBasicStart + 4u;
    if (!coversBasic) {
        start.kind = Kind::Sys;
        start.address = image.load;
        return start;
    }
    // The first line: link, line number, then its tokens up to the terminating zero.
    const size_t first = kBasicStart - image.load;
    const uint16_t link = static_cast<uint16_t>(image.bytes[first] | image.bytes[first + 1] << 8);
    if (link <= kBasicStart) {  // no BASIC line: machine code from the load address
        start.kind = Kind::Sys;
        start.address = image.load;
        return start;
    }
    // The span runs to the end of the image, not of the line; evaluate() stops at the line's zero
    // byte.
    std::span<const uint8_t> line(image.bytes.data() + first + 4, image.bytes.size() - first - 4);
    size_t at = 0;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size() && line[at] == kTokenSys) {
        if (const auto address = SysExpression(line.subspan(at + 1), peek).evaluate();
            address && *address >= 0 && *address <= 0xFFFF) {
            start.kind = Kind::Sys;
            start.address = static_cast<uint16_t>(*address);
            return start;
        }
    }
    // Also reached when the SYS argument cannot be evaluated or lies outside 0-65535: BASIC is
    // then left to run the line itself.
    start.kind = Kind::Run;
    return start;
}
