/*
 * Converts the stored lengths of a raw tape recording to machine cycles once, at load, then plays
 * them as a line level, one step for each tick. Loading checks the header before decoding and
 * leaves the tape at its first pulse with the line high. The position lives in pulseIndex_,
 * remainingCycles_ and lowCountdown_, with cyclesBeforePulse_ kept in step with the index. A saved
 * state holds the position but not the pulses, so the matching tape has to be loaded before
 * loadState is called.
 */
#include "board/TAP.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

constexpr uint64_t kPalClock = 985248;
constexpr uint64_t kNtscClock = 1022727;
// A version-0 zero byte only says "longer than 255 × 8 cycles"; 256 × 8 is the one published value.
constexpr uint64_t kVersion0Overflow = 256 * 8;

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool TAP::readFile(const std::string& path, std::vector<uint8_t>& bytes) { return readWholeFile(path, bytes); }

bool TAP::load(const std::string& path, VideoMode videoStandard) {
    return readFile(path, fileImage_) && checkedFile(parseImage(videoStandard), path);
}

bool TAP::loadBytes(std::span<const uint8_t> bytes, VideoMode videoStandard) {
    forgetMessages();
    fileImage_.assign(bytes.begin(), bytes.end());
    return parseImage(videoStandard);
}

bool TAP::parseImage(VideoMode videoStandard) {
    if (!headerFits(fileImage_.size(), kHeaderSize)) return false;
    std::memcpy(header_.data(), fileImage_.data(), header_.size());
    // header_ holds just the first 16 bytes, so the size field behind them comes from the file
    // image. It must be read before validateHeader, which compares it with the real size.
    dataSize_ = readLE32(fileImage_.data() + 16);
    if (!validateHeader()) return false;
    const DecodeOutcome decoded = decodePulses(videoStandard);
    if (pulses_.empty()) return refuse(noPulsesReason(decoded));
    if (decoded.trailingBytes != 0) {
        note("Warning: Tape data ends inside a long pulse; " + std::to_string(decoded.trailingBytes) +
             " trailing bytes ignored.");
    }
    lengthCycles_ = 0;
    for (const TapePulse& pulse : pulses_) lengthCycles_ += pulse.cycles;
    lowCountdown_ = 0;
    pulseIndex_ = 0;
    remainingCycles_ = pulses_.front().cycles;
    cyclesBeforePulse_ = 0;
    level_ = 1;
    return true;
}

bool TAP::validateHeader() {
    const bool c64 = std::memcmp(header_.data(), "C64-TAPE-RAW", 12) == 0;
    const bool c16 = std::memcmp(header_.data(), "C16-TAPE-RAW", 12) == 0;
    if (!c64 && !c16) return refuse("Error: Tape file is not a C64 or C16 tape!");
    if (header_[12] > 2) return refuse("Error: The tape raw version is invalid!");
    const uint64_t actual = fileImage_.size() - kHeaderSize;
    if (dataSize_ != actual) {
        return refuse("Error: Declared data size (" + std::to_string(dataSize_) +
                      " bytes) does not match actual data size (" + std::to_string(actual) + " bytes)!");
    }
    // Of this byte and the next, decoding uses just the video standard, and that in version 2
    // alone.
    if (header_[13] > 5) return refuse("Error: The platform is invalid!");
    if (header_[14] > 3) return refuse("Error: The video standard is invalid!");
    return true;
}

bool TAP::readValue(size_t& pos, uint64_t& value, size_t& trailingBytes) const {
    const size_t end = fileImage_.size();
    if (pos >= end) return false;
    const uint8_t b = fileImage_[pos];
    if (b != 0) {
        // Short values count in units of eight cycles: a byte of $30 is 48 * 8 = 384.
        value = uint64_t(b) * 8;
        ++pos;
        return true;
    }
    if (version() == 0) {
        value = kVersion0Overflow;
        ++pos;
        return true;
    }
    // Versions 1 and 2 store the exact cycle count of a long value in the three bytes that follow.
    if (end - pos < 4) {
        // The count includes the zero byte that opens the long value: data ending in 00 12 34
        // leaves 3 trailing bytes.
        trailingBytes = end - pos;
        pos = end;
        return false;
    }
    // Low byte first: 00 40 42 0F is $0F4240, or 1000000 cycles.
    value = uint64_t(fileImage_[pos + 1]) | uint64_t(fileImage_[pos + 2]) << 8 | uint64_t(fileImage_[pos + 3]) << 16;
    pos += 4;
    return true;
}

void TAP::addPulse(uint64_t value, uint64_t machineClock, uint64_t tapeClock) {
    // Half the divisor is added to round to the nearest cycle: 384 cycles at the PAL clock become
    // 398.6 at the NTSC clock, stored as 399. With equal clocks the value comes through unchanged.
    const uint64_t cycles = (machineClock * value + tapeClock / 2) / tapeClock;
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(cycles, UINT32_MAX));
    // The gap test uses the converted length, so the same stored value can be a gap on one machine
    // and not on the other. Exactly 1000000 cycles is not yet a gap.
    pulses_.push_back(TapePulse{stored, stored > kGapCycles});
}

TAP::DecodeOutcome TAP::decodePulses(VideoMode videoStandard) {
    DecodeOutcome outcome;
    pulses_.clear();
    // No stored byte makes more than one pulse: one allocation instead of a doubling per size.
    pulses_.reserve(fileImage_.size() - kHeaderSize);
    // Versions 0 and 1 are taken as timed by the PAL clock whatever their video byte says, and so
    // is version 2 unless that byte is 1.
    const uint64_t tapeClock = (version() == 2 && header_[14] == 1) ? kNtscClock : kPalClock;
    const uint64_t machineClock = videoStandard == VideoMode::NTSC ? kNtscClock : kPalClock;

    size_t pos = kHeaderSize;
    uint64_t value = 0;
    if (version() != 2) {
        while (readValue(pos, value, outcome.trailingBytes)) {
            // A zero comes from a long value whose three bytes are all zero. It makes no pulse,
            // but is counted for the refusal text.
            if (value != 0)
                addPulse(value, machineClock, tapeClock);
            else
                ++outcome.zeroValues;
        }
        return outcome;
    }
    // Version 2 stores half-waves, low phase first: the C64's falling edges come at the end of every
    // second half-wave, so each pair makes one pulse. An unpaired last half-wave ends the tape.
    uint64_t pending = 0;
    bool havePending = false;
    while (readValue(pos, value, outcome.trailingBytes)) {
        // Skipped before pairing, so the next value takes its place: half-waves of 100, 0 and 200
        // make one pulse of 300.
        if (value == 0) {
            ++outcome.zeroValues;
            continue;
        }
        if (!havePending) {
            pending = value;
            havePending = true;
        } else {
            // The halves are added before conversion, so each pulse is rounded once and not twice.
            addPulse(pending + value, machineClock, tapeClock);
            havePending = false;
        }
    }
    if (havePending) addPulse(pending, machineClock, tapeClock);
    return outcome;
}

std::string TAP::noPulsesReason(const DecodeOutcome& decoded) const {
    const std::string refusal = "Error: The tape holds no pulses";
    if (fileImage_.size() == kHeaderSize) return refusal + ": no data follows its header!";
    std::string what;
    if (decoded.zeroValues != 0) {
        what = std::to_string(decoded.zeroValues) + (decoded.zeroValues == 1 ? " zero-length value" : " zero-length values");
    }
    if (decoded.trailingBytes != 0) {
        what += (what.empty() ? "" : " and ") + std::to_string(decoded.trailingBytes) +
                (decoded.trailingBytes == 1 ? " byte" : " bytes") + " ending inside a long value";
    }
    // Data that made no pulse held a zero value or a long value cut short, so `what` has text
    // here.
    return refusal + ", only " + what + "!";
}

void TAP::rewind() {
    lowCountdown_ = 0;
    level_ = 1;
    // Any pulses skipped have no cycles, so the sum before the chosen one is still 0. If none is
    // left, the index lands one past the last and the tape counts as played out.
    const auto first = std::find_if(pulses_.begin(), pulses_.end(), [](const TapePulse& p) { return p.cycles != 0; });
    pulseIndex_ = static_cast<uint64_t>(first - pulses_.begin());
    remainingCycles_ = first == pulses_.end() ? 0 : first->cycles;
    cyclesBeforePulse_ = 0;
}

void TAP::countPlayedPulses() {
    cyclesBeforePulse_ = 0;
    const uint64_t end = std::min<uint64_t>(pulseIndex_, pulses_.size());
    for (uint64_t i = 0; i < end; ++i) cyclesBeforePulse_ += pulses_[i].cycles;
}

// With pulses of 400 and 600 cycles and 250 left of the second, this gives 400 + (600 - 250) =
// 750.
uint64_t TAP::playedCycles() const {
    if (pulseIndex_ >= pulses_.size()) return lengthCycles_;
    return cyclesBeforePulse_ + (pulses_[pulseIndex_].cycles - remainingCycles_);
}

// Each call does one job, in this order: hold the line high after the end, run down the low level,
// run down the current pulse, or finish that pulse and step to the next. The low countdown comes
// first, so the new pulse does not start counting until the line is high again.
void TAP::tick() {
    if (pulseIndex_ >= pulses_.size()) {
        level_ = 1;
        return;
    }
    if (lowCountdown_ != 0) {
        if (--lowCountdown_ == 0) level_ = 1;
        return;
    }
    if (remainingCycles_ != 0) {
        --remainingCycles_;
        return;
    }
    // A gap ends with the line still high, so no falling edge is seen and the next pulse just
    // follows on.
    if (pulses_[pulseIndex_].isGap) {
        level_ = 1;
    } else {
        lowCountdown_ = lowPulseCycles_;
        level_ ^= 1;
    }
    // Must come before the index moves, or the length of the wrong pulse would be added.
    cyclesBeforePulse_ += pulses_[pulseIndex_].cycles;
    ++pulseIndex_;
    if (pulseIndex_ < pulses_.size()) {
        remainingCycles_ = pulses_[pulseIndex_].cycles;
    } else {
        level_ = 1;
    }
}

uint32_t TAP::pulseLength(uint64_t n) const {
    // Comparing n with the pulses left avoids the sum pulseIndex_ + n, which could overflow for a
    // huge n.
    if (pulseIndex_ >= pulses_.size() || n >= pulses_.size() - pulseIndex_) return 0;
    return pulses_[pulseIndex_ + n].cycles;
}

// The order and widths of these fields must match the reads in loadState.
void TAP::saveState(StateWriter& writer) const {
    writer.beginChunk("TAP0");
    writer.writeU32(static_cast<uint32_t>(pulseIndex_));
    writer.writeU32(remainingCycles_);
    writer.writeU8(lowCountdown_);
    writer.writeBool(level_ != 0);
    writer.writeU8(lowPulseCycles_);
    writer.endChunk();
}

// The tape's position as this deck leaves it: a pulse of this tape (one past the last once the tape
// has played out), the cycles left of it, and the short low pulse the line gives at each edge.
bool TAP::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("TAP0")) return false;
    // Everything is read into locals and checked first, so a refused chunk leaves the current
    // position as it was.
    uint32_t index = 0, remaining = 0;
    uint8_t countdown = 0, lowCycles = 0;
    bool high = true;
    const bool ok = reader.readChunk(header, [&] {
        if (!reader.readU32(index) || !reader.readU32(remaining) || !reader.readU8(countdown) ||
            !reader.readBool(high) || !reader.readU8(lowCycles))
            return false;
        // An index equal to the pulse count is valid and means played out; the pulse length is
        // then taken as 0, so the remaining cycles must be 0 too.
        if (index > pulses_.size()) return reader.refuse("pulse index", index);
        const uint32_t pulse = index < pulses_.size() ? pulses_[index].cycles : 0;
        if (remaining > pulse) return reader.refuse("remaining cycles", remaining);
        if (lowCycles != kLowPulseCycles) return reader.refuse("low pulse cycles", lowCycles);
        return countdown <= lowCycles || reader.refuse("low countdown", countdown);
    });
    if (!ok) return false;
    pulseIndex_ = index;
    remainingCycles_ = remaining;
    lowCountdown_ = countdown;
    level_ = high ? 1 : 0;
    lowPulseCycles_ = lowCycles;
    // The sum is not in the chunk and depends on the new pulseIndex_, so it is rebuilt after that
    // is set.
    countPlayedPulses();
    return true;
}
