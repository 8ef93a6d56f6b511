#include "board/IECCommandDecoder.h"

#include "board/CIAHexText.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/IECBUS.h"

namespace {

constexpr uint8_t kNoAddress = 0xFF;

}  // namespace

void IECCommandDecoder::reset() {
    device = secondary = kNoAddress;
    listener = talker = false;
    clkAsserted = atnAsserted = atnLastSeen = false;
    awaitFirstClock = skipNextRelease = false;
    dataAsserted = true;
    shift = 0;
    bitCount = 0;
}

void IECCommandDecoder::atnChanged(bool asserted, const IECBUS* bus) {
    const bool assertionEdge = !atnLastSeen && asserted;
    atnAsserted = asserted;
    atnLastSeen = asserted;
    if (!enabled) return;
    if (assertionEdge) {
        // A new command sequence: wait for the talker to take CLK before counting bits.
        secondary = kNoAddress;
        listener = false;
        talker = false;
        awaitFirstClock = true;
        skipNextRelease = false;
        shift = 0;
        bitCount = 0;
        clkAsserted = bus != nullptr && !bus->clkLevel;
    } else if (!asserted) {
        // Released: a partly received byte is dropped.
        awaitFirstClock = false;
        skipNextRelease = false;
        shift = 0;
        bitCount = 0;
    }
}

bool IECCommandDecoder::clkChanged(bool asserted, const IECBUS* bus, uint8_t& byte) {
    const bool releaseEdge = clkAsserted && !asserted;
    const bool assertionEdge = !clkAsserted && asserted;
    clkAsserted = asserted;
    if (!enabled || bus == nullptr || !atnAsserted) return false;
    if (awaitFirstClock) {
        if (assertionEdge) {
            awaitFirstClock = false;
            skipNextRelease = true;
        }
        return false;
    }
    if (!releaseEdge) return false;
    if (skipNextRelease) {
        // The talker's ready-to-send release carries no bit.
        skipNextRelease = false;
        return false;
    }
    // DATA high is a 1, least significant bit first. A count loaded at 8 or more places no bit and completes no byte:
    // only the next ATN edge brings it back to 0.
    if (bus->dataLevel && bitCount >= 0 && bitCount < 8) shift = static_cast<uint8_t>(shift | (1u << bitCount));
    bitCount = bitCount < 8 ? bitCount + 1 : 9;
    if (bitCount != 8) return false;
    byte = shift;
    return true;
}

// The high nibble picks the command.
std::string IECCommandDecoder::decodeCommandByte(uint8_t byte, IECBUS* bus, bool trace) {
    enum class Shown { DeviceOnly, DeviceAndAddress, Unknown };
    const bool haveDevice = device != kNoAddress;
    const char* name = nullptr;
    Shown shown = Shown::DeviceAndAddress;
    switch (byte >> 4) {
    case 0x2:
    case 0x4: {
        const bool listen = (byte >> 4) == 0x2;
        device = byte & 0x1F;
        talker = listen;  // after LISTEN the machine talks, after TALK it listens
        listener = !listen;
        secondary = kNoAddress;
        if (bus != nullptr && listen) bus->commands.listen(device);
        if (bus != nullptr && !listen) bus->commands.talk(device);
        name = listen ? "LISTEN" : "TALK";
        shown = Shown::DeviceOnly;
        break;
    }
    case 0x6:
    case 0xC:
    case 0xF:
        secondary = byte & 0x0F;
        if (bus != nullptr && haveDevice) bus->commands.sendSecondary(device, secondary);
        name = (byte >> 4) == 0x6 ? "SECONDARY" : (byte >> 4) == 0xC ? "OPEN-TALK" : "OPEN";
        break;
    case 0xE:
        secondary = byte & 0x0F;
        name = "CLOSE";
        break;
    default:
        if (byte == 0x3F) {
            listener = false;
            if (bus != nullptr && haveDevice) bus->commands.unlisten();
            name = "UNLISTEN";
            shown = Shown::DeviceOnly;
        } else if (byte == 0x5F) {
            talker = false;
            if (bus != nullptr && haveDevice) bus->commands.untalk();
            name = "UNTALK";
            shown = Shown::DeviceOnly;
        } else {
            shown = Shown::Unknown;
        }
        break;
    }
    if (!trace) return {};
    if (shown == Shown::Unknown) return "UNKNOWN cmd=$" + ciaHexByte(byte);
    std::string line = std::string(name) + " dev=" + std::to_string(device);
    if (shown == Shown::DeviceAndAddress) line += " sa=" + std::to_string(secondary);
    return line;
}

void IECCommandDecoder::save(StateWriter& writer, bool srqLevel) const {
    writer.writeBool(enabled);
    writer.writeU8(device);
    writer.writeBool(listener);
    writer.writeBool(talker);
    writer.writeU8(secondary);
    writer.writeBool(atnAsserted);
    writer.writeBool(awaitFirstClock);
    writer.writeBool(skipNextRelease);
    writer.writeBool(atnLastSeen);
    writer.writeBool(clkAsserted);
    writer.writeBool(srqLevel);
    writer.writeBool(dataAsserted);
    writer.writeU8(shift);
    writer.writeI32(bitCount);
}

// A LISTEN or TALK names a device of 0-15 and a secondary address is 0-15 (none: $FF); no bit count is
// below 0 (from 8 up every count completes no byte: apply() holds it at 8).
bool IECCommandDecoder::read(StateReader& reader, Saved& d) {
    if (!(reader.readBool(d.enabled) && reader.readU8(d.device) && reader.readBool(d.listener) &&
          reader.readBool(d.talker) && reader.readU8(d.secondary) && reader.readBool(d.atnAsserted) &&
          reader.readBool(d.awaitFirstClock) && reader.readBool(d.skipNextRelease) &&
          reader.readBool(d.atnLastSeen) && reader.readBool(d.clkAsserted) && reader.readBool(d.srqLevel) &&
          reader.readBool(d.dataAsserted) && reader.readU8(d.shift) && reader.readI32(d.bitCount)))
        return false;
    const auto address = [](uint8_t value) { return value <= 0x0F || value == kNoAddress; };
    if (!address(d.device)) return reader.refuse("decoder device", d.device);
    if (!address(d.secondary)) return reader.refuse("decoder secondary", d.secondary);
    if (d.bitCount < 0) return reader.refuse("decoder bitCount", d.bitCount);
    return true;
}

// A loaded bit count is held to 8: beyond that no byte would ever complete.
void IECCommandDecoder::apply(const Saved& d) {
    enabled = d.enabled;
    device = d.device;
    listener = d.listener;
    talker = d.talker;
    secondary = d.secondary;
    atnAsserted = d.atnAsserted;
    awaitFirstClock = d.awaitFirstClock;
    skipNextRelease = d.skipNextRelease;
    atnLastSeen = d.atnLastSeen;
    clkAsserted = d.clkAsserted;
    dataAsserted = d.dataAsserted;
    shift = d.shift;
    bitCount = d.bitCount > 8 ? 8 : d.bitCount;
}
