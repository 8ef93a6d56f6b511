/*
 * Follows the serial bus lines while ATN is asserted and turns them into commands. atnChanged()
 * opens and closes a command phase, clkChanged() gathers bits on CLK edges until a byte is
 * complete, and decodeCommandByte() acts on that byte: it updates the addressed device and roles,
 * tells the bus, and words a trace line. Restoring has two steps, read() to check the saved fields
 * and apply() to take them over, so a refused state never reaches the live decoder.
 */
#include "board/IECCommandDecoder.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/IECBUS.h"

namespace {

// Device numbers and secondary addresses the decoder can hold: 0-15, or $FF for none.
bool isDecoderAddress(uint8_t value) { return value <= 0x0F || value == 0xFF; }

std::string hexByte(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[value >> 4], digits[value & 0x0F]};
}

}  // namespace

// $FF stands for no device and no secondary address. `enabled` is left alone, so a reset does not
// switch the decoder on or off.
void IECCommandDecoder::reset() {
    device = 0xFF;
    secondary = 0xFF;
    listening = false;
    talking = false;
    previousClkAsserted = false;
    atnAsserted = false;
    awaitingClkAssert = false;
    skipNextClkRelease = false;
    previousAtnAsserted = false;
    dataAsserted = true;
    shift = 0;
    bitCount = 0;
}

// Returns true only on the change from released to asserted, even while the decoder is disabled.
// The level is recorded in that case too, so enabling it later does not produce an edge that never
// happened.
bool IECCommandDecoder::atnChanged(bool asserted, bool clkReleased) {
    const bool falling = asserted && !previousAtnAsserted;
    atnAsserted = asserted;
    previousAtnAsserted = asserted;
    if (!enabled) return falling;
    if (falling) {
        // Drops the secondary address and roles of the previous phase but keeps `device`, which an
        // UNLISTEN or UNTALK needs, as those bytes carry no device number.
        secondary = 0xFF;
        listening = false;
        talking = false;
        awaitingClkAssert = true;
        skipNextClkRelease = false;
        shift = 0;
        bitCount = 0;
        // Starts from the real CLK level, so the first clkChanged() does not mistake the present
        // level for an edge.
        previousClkAsserted = !clkReleased;
    } else if (!asserted) {
        // A byte cut off by ATN's release is dropped: five bits received are lost, not joined to
        // the next command. Device, secondary address and roles stay.
        shift = 0;
        awaitingClkAssert = false;
        skipNextClkRelease = false;
        bitCount = 0;
    }
    return falling;
}

// Returns true on the release that completes a byte, and writes `byte` only then. After ATN falls
// it waits for CLK to be asserted, passes over the next release, and takes one bit from each of
// the eight after it. DATA levels 1,0,0,1,0,1,0,0 give $29, LISTEN for device 9.
bool IECCommandDecoder::clkChanged(bool asserted, const IECBUS* bus, uint8_t& byte) {
    const bool releasedEdge = previousClkAsserted && !asserted;
    const bool assertedEdge = !previousClkAsserted && asserted;
    // Recorded before the checks below, so edges outside a command phase still keep the level
    // current.
    previousClkAsserted = asserted;
    if (!enabled || bus == nullptr || !atnAsserted) return false;
    if (awaitingClkAssert) {
        if (assertedEdge) {
            awaitingClkAssert = false;
            skipNextClkRelease = true;
        }
        return false;
    }
    if (!releasedEdge) return false;
    if (skipNextClkRelease) {
        skipNextClkRelease = false;
        return false;
    }
    // Data is valid while the talker releases CLK; DATA high is a 1, least significant bit first.
    if (bus->dataLevel && bitCount >= 0 && bitCount < 8) {
        shift = static_cast<uint8_t>(shift | (1u << bitCount));
    }
    // Counting goes on past 8, so further releases neither change `shift` nor report the byte
    // again. Both fields must be cleared before another byte can be gathered.
    ++bitCount;
    if (bitCount != 8) return false;
    byte = shift;
    return true;
}

// The high nibble decides, except for UNLISTEN and UNTALK, which are the single values $3F and
// $5F. $30 to $3E and $50 to $5E are therefore Unknown, and LISTEN and TALK can only carry devices
// 0 to 15, the range read() accepts.
IECCommandKind IECCommandDecoder::classifyCommand(uint8_t command) {
    switch (command >> 4) {
    case 0xC: return IECCommandKind::OpenTalk;
    case 0xE: return IECCommandKind::Close;
    case 0xF: return IECCommandKind::Open;
    case 0x2: return IECCommandKind::Listen;
    case 0x4: return IECCommandKind::Talk;
    case 0x6: return IECCommandKind::Secondary;
    default: break;
    }
    if (command == 0x3F) return IECCommandKind::Unlisten;
    if (command == 0x5F) return IECCommandKind::Untalk;
    return IECCommandKind::Unknown;
}

// State and bus calls happen with or without `trace`; it only decides whether the returned line
// has text. For example $28 then $F3 leaves device 8 and secondary 3, and the second call returns
// "OPEN dev=8 sa=3".
std::string IECCommandDecoder::decodeCommandByte(uint8_t command, IECBUS* bus, bool trace) {
    const IECCommandKind kind = classifyCommand(command);
    std::string line;
    // Called after the fields are updated, so the text shows the new values, and no string is
    // built when tracing is off.
    auto deviceText = [this] { return std::to_string(device); };
    auto addressText = [this] { return "dev=" + std::to_string(device) + " sa=" + std::to_string(secondary); };
    switch (kind) {
    case IECCommandKind::Listen:
        device = command & 0x1F;
        // The flags hold the opposite role to the one the device is given: a listening device
        // means `talking` here, and TALK sets `listening`.
        talking = true;
        listening = false;
        secondary = 0xFF;
        if (bus != nullptr) bus->commands.listen(device);
        if (trace) line = "LISTEN dev=" + deviceText();
        break;
    case IECCommandKind::Talk:
        device = command & 0x1F;
        listening = true;
        talking = false;
        secondary = 0xFF;
        if (bus != nullptr) bus->commands.talk(device);
        if (trace) line = "TALK dev=" + deviceText();
        break;
    case IECCommandKind::Secondary:
    case IECCommandKind::OpenTalk:
    case IECCommandKind::Open: {
        secondary = command & 0x0F;
        // With no device addressed since the reset there is no one to pass the secondary address
        // to; it is still stored.
        if (bus != nullptr && device != 0xFF) bus->commands.sendSecondary(device, secondary);
        if (trace) {
            const char* name = kind == IECCommandKind::Secondary ? "SECONDARY "
                               : kind == IECCommandKind::OpenTalk ? "OPEN-TALK "
                                                                  : "OPEN ";
            line = name + addressText();
        }
        break;
    }
    case IECCommandKind::Close:
        secondary = command & 0x0F;
        if (trace) line = "CLOSE " + addressText();
        break;
    case IECCommandKind::Unlisten:
        // `device` is kept after UNLISTEN, as it is after UNTALK.
        talking = false;
        if (bus != nullptr && device != 0xFF) bus->commands.unlisten(device);
        if (trace) line = "UNLISTEN dev=" + deviceText();
        break;
    case IECCommandKind::Untalk:
        listening = false;
        if (bus != nullptr && device != 0xFF) bus->commands.untalk(device);
        if (trace) line = "UNTALK dev=" + deviceText();
        break;
    case IECCommandKind::Unknown:
        if (trace) line = "UNKNOWN cmd=$" + hexByte(command);
        break;
    }
    return line;
}

// No tag, version or length is written here, so order and widths must match read() exactly. The
// SRQ level is not a field of the decoder: the caller passes it in, and it comes back through
// Saved, not through apply().
void IECCommandDecoder::save(StateWriter& writer, bool previousSrqLevel) const {
    writer.writeBool(enabled);
    writer.writeU8(device);
    writer.writeBool(listening);
    writer.writeBool(talking);
    writer.writeU8(secondary);
    writer.writeBool(atnAsserted);
    writer.writeBool(awaitingClkAssert);
    writer.writeBool(skipNextClkRelease);
    writer.writeBool(previousAtnAsserted);
    writer.writeBool(previousClkAsserted);
    writer.writeBool(previousSrqLevel);
    writer.writeBool(dataAsserted);
    writer.writeU8(shift);
    writer.writeI32(bitCount);
}

// A bit count from 8 up places no bit and completes no byte, whatever its value (apply() holds it at
// 8); no count is ever below 0.
bool IECCommandDecoder::read(StateReader& reader, Saved& d) {
    // Stops at the first field that cannot be read, which leaves `d` partly filled; it must not be
    // applied after a false result.
    if (!(reader.readBool(d.enabled) && reader.readU8(d.device) && reader.readBool(d.listening) &&
          reader.readBool(d.talking) && reader.readU8(d.secondary) && reader.readBool(d.atn) &&
          reader.readBool(d.awaitingClk) && reader.readBool(d.skipRelease) && reader.readBool(d.previousAtn) &&
          reader.readBool(d.previousClk) && reader.readBool(d.previousSrq) && reader.readBool(d.data) &&
          reader.readU8(d.shift) && reader.readI32(d.bitCount)))
        return false;
    // A value such as $10 cannot arise from decoding, so it is refused instead of being passed to
    // the bus later.
    if (!isDecoderAddress(d.device)) return reader.refuse("decoder device", d.device);
    if (!isDecoderAddress(d.secondary)) return reader.refuse("decoder secondary", d.secondary);
    if (d.bitCount < 0) return reader.refuse("decoder bitCount", d.bitCount);
    return true;
}

// Checks nothing but the upper end of the bit count, so it relies on read() having returned true
// for `d`.
void IECCommandDecoder::apply(const Saved& d) {
    enabled = d.enabled;
    device = d.device;
    listening = d.listening;
    talking = d.talking;
    secondary = d.secondary;
    atnAsserted = d.atn;
    awaitingClkAssert = d.awaitingClk;
    skipNextClkRelease = d.skipRelease;
    previousAtnAsserted = d.previousAtn;
    previousClkAsserted = d.previousClk;
    dataAsserted = d.data;
    shift = d.shift;
    // A saved 12 becomes 8, and the next release makes it 9, which completes nothing. Holding it
    // low also keeps a huge saved count from overflowing when it is incremented. A saved 7 stays
    // 7, so the next bit still finishes its byte.
    bitCount = d.bitCount > 8 ? 8 : d.bitCount;
}
