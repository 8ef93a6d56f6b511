/*
 * Resets, starts and serialises the addressing flags and byte position of a drive's command
 * channel. Each load function reads in the order its save function writes.
 */
#include "iec/DriveCommandState.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void DriveCommandState::clearCommandState() {
    listenActive = talkActive = talkReset = awaitingSecondary = secondaryReceived = false;
    spareA = spareB = 0;
    receiving = false;
    byteCount = 0;
    lastCommandByte = 0;
}

void DriveCommandState::beginListenChannel() {
    // Clearing has to come first, as it would wipe the three flags set below; it also ends an
    // active talk and zeroes the byte count.
    clearCommandState();
    listenActive = true;
    awaitingSecondary = true;
    receiving = true;
}

void DriveCommandState::saveAddressing(StateWriter& writer) const {
    for (bool flag : {listenActive, talkActive, talkReset, awaitingSecondary, secondaryReceived}) writer.writeBool(flag);
    writer.writeU8(spareA);
    writer.writeU8(spareB);
}

void DriveCommandState::saveTransfer(StateWriter& writer) const {
    writer.writeBool(receiving);
    writer.writeI32(byteCount);
    writer.writeU8(lastCommandByte);
}

bool DriveCommandState::loadAddressing(StateReader& reader) {
    for (bool* flag : {&listenActive, &talkActive, &talkReset, &awaitingSecondary, &secondaryReceived}) {
        // Fields read before a failure stay changed, so undoing a partial load is up to the
        // caller.
        if (!reader.readBool(*flag)) return false;
    }
    return reader.readU8(spareA) && reader.readU8(spareB);
}

bool DriveCommandState::loadTransfer(StateReader& reader) {
    return reader.readBool(receiving) && reader.readI32(byteCount) && reader.readU8(lastCommandByte);
}
