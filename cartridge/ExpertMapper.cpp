/*
 * Maps the cartridge's RAM by switch position, with a short Ultimax phase for a freeze. Button 0
 * starts the wait for the interrupt's pushes, switchToFreeze enters the frozen mapping, and tick
 * leaves it after kVectorCycles. Every change of switchPosition or frozen is followed by reapply,
 * which derives the lines and the RAM flags from those two fields alone.
 */
#include "cartridge/ExpertMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void ExpertMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeU8(switchPosition);
        writer.writeBool(frozen);
        writer.writeI32(countdown);
    });
}

bool ExpertMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t p = 0;
        bool f = false;
        int32_t count = 0;
        if (!reader.readU8(p) || !reader.readBool(f) || !reader.readI32(count)) return false;
        if (p > kPrg) return reader.refuse("switch position", p);
        // The count of the freeze's vector fetches, set to kVectorCycles and counted down to 0.
        if (count < 0 || count > kVectorCycles) return reader.refuse("freeze countdown", count);
        // The fields are set before reapply because it reads them. Without an attached cartridge
        // reapply returns false, and so does the load.
        switchPosition = p;
        frozen = f;
        countdown = count;
        return reapply();
    });
}

bool ExpertMapper::reapply() {
    if (!attached()) return false;
    if (frozen) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(false);
        memory->cartRamAtRoml = true;
        memory->cartRamAtRomh = true;
        // A spent countdown is refilled, as otherwise the next tick would end the freeze at once.
        // A value from 1 to 3 is kept, so a state taken in mid-freeze resumes with the cycles it
        // had left.
        if (countdown <= 0) countdown = kVectorCycles;
        return true;
    }
    const bool shown = switchPosition != kOff;
    cartridge->setExromLine(!shown);
    cartridge->setGameLine(true);
    memory->cartRamAtRoml = shown;
    memory->cartRamAtRomh = false;
    return true;
}

void ExpertMapper::tick(uint32_t cycles) {
    if (!frozen) return;
    // From 3, tick(2) leaves 1 and tick(1) ends the freeze. The test for a positive count comes
    // first because a negative one would become a huge number in the cast.
    if (countdown > 0 && cycles < static_cast<uint32_t>(countdown)) {
        countdown -= static_cast<int32_t>(cycles);
        return;
    }
    countdown = 0;
    // Must be cleared before reapply, which would otherwise map the freeze again and refill the
    // countdown.
    frozen = false;
    reapply();
}

void ExpertMapper::setPosition(int index, int newPosition) {
    if (index != 0) return;
    // A position out of range counts as OFF. During a freeze the new position is stored, but
    // reapply keeps the Ultimax mapping until tick ends it.
    switchPosition = newPosition >= 0 && newPosition <= kPrg ? static_cast<uint8_t>(newPosition) : kOff;
    reapply();
}

std::string ExpertMapper::positionName(int index, int which) const {
    if (index != 0) return "?";
    switch (which) {
    case kOff: return "OFF";
    case kOn: return "ON";
    case kPrg: return "PRG";
    default: return "?";
    }
}

void ExpertMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        // A second press while a freeze waits or is mapped does nothing, so it cannot restart the
        // span.
        if (!frozen && !freezePending()) awaitInterruptPushes();
    } else if (index == 1) {
        resetLine();
        cartridge->requestWarmReset();
    }
}

void ExpertMapper::switchToFreeze() {
    frozen = true;
    countdown = kVectorCycles;
    reapply();
}

void ExpertMapper::resetLine() {
    if (!attached()) return;
    // A freeze still waiting for its pushes has not set frozen yet, so clearing the flag alone
    // would let it take hold after the reset.
    dropPendingFreeze();
    frozen = false;
    reapply();
}

// No ROM: the image's packets are the RAM's contents, which show byte for byte at $8000-$9FFF.
PacketLayout ExpertMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::romlRamImage();
}
