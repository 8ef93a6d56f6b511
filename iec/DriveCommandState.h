#pragma once

#include <cstdint>

class StateReader;
class StateWriter;

// The command-level bookkeeping the 1541 and 1571 keep beside the ROM's own protocol: who is
// addressed, whether a secondary address is due, and how far the current byte stream has got.
struct DriveCommandState {
    bool listenActive = false;
    bool talkActive = false;
    bool talkReset = false;
    bool awaitingSecondary = false;
    bool secondaryReceived = false;
    uint8_t spareA = 0;
    uint8_t spareB = 0;
    bool receiving = false;
    int32_t byteCount = 0;
    uint8_t lastCommandByte = 0;

    void clearCommandState();
    // A LISTEN starts a fresh channel that takes bytes once its secondary address has come.
    void beginListenChannel();

    // The saved form is split in two because the models keep other fields between the parts:
    // the addressing flags and the two spare bytes, then the transfer position.
    void saveAddressing(StateWriter& writer) const;
    void saveTransfer(StateWriter& writer) const;
    bool loadAddressing(StateReader& reader);
    bool loadTransfer(StateReader& reader);
};
