/*
 * Carries bytes over a serial link one line level at a time, paced by the cycles given to tick.
 * Queued bytes leave through the transmitter, which sets TXD and with it the peer's RXD; the
 * receiver samples RXD and queues finished characters for readReceivedByte. Both halves use this
 * end's cyclesPerBit and dataBits, so the two ends of a link need matching settings. A level is
 * noticed when the receiver is next ticked, so ticks have to be short against a bit.
 */
#include "board/RS232Device.h"

#include <cstdio>

namespace {

const char* levelText(bool high) { return high ? "H" : "L"; }

const char* txStateName(RS232TxState state) {
    switch (state) {
    case RS232TxState::Idle: return "Idle";
    case RS232TxState::StartBit: return "StartBit";
    case RS232TxState::DataBits: return "DataBits";
    case RS232TxState::StopBit: return "StopBit";
    }
    return "Idle";
}

const char* rxStateName(RS232RxState state) {
    switch (state) {
    case RS232RxState::Idle: return "Idle";
    case RS232RxState::DataBits: return "DataBits";
    case RS232RxState::StopBit: return "StopBit";
    }
    return "Idle";
}

std::string hexNoPad(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

void RS232Device::setTXD(bool high) {
    txd = high;
    if (peer != nullptr) peer->rxd = high;
}

void RS232Device::setRTS(bool high) {
    rts = high;
    if (peer != nullptr) peer->cts = high;
}

void RS232Device::setDTR(bool high) {
    dtr = high;
    if (peer != nullptr) {
        peer->dsr = high;
        peer->dcd = high;
    }
}

// The bit time depends on clock and baud, so this and configure both work it out again: 1022727 Hz
// at 300 baud gives about 3409.09 cycles, kept as a fraction so that rounding does not add up over
// a character.
void RS232Device::setClock(double hz) {
    clockHz = hz;
    if (baud == 0) baud = 300;
    cyclesPerBit = clockHz / baud;
}

// A baud of 0 would make the bit time infinite, and more than eight data bits would not fit the
// shift registers. A bit already under way keeps its old countdown.
void RS232Device::configure(const RS232Settings& settings) {
    baud = settings.baud == 0 ? 300 : settings.baud;
    dataBits = (settings.dataBits < 1 || settings.dataBits > 8) ? 8 : settings.dataBits;
    stopBits = settings.stopBits == 0 ? 1 : settings.stopBits;
    cyclesPerBit = clockHz / baud;
}

bool RS232Device::readReceivedByte(uint8_t& out) {
    if (rxQueue.empty()) return false;
    out = rxQueue.front();
    rxQueue.pop_front();
    return true;
}

void RS232Device::tick(uint32_t cycles) {
    // Without this, a tick of no cycles could still start a queued character.
    if (cycles == 0) return;
    receiverStep(cycles);
    transmitterStep(cycles);
}

void RS232Device::driveTXD(bool high) { setTXD(high); }

void RS232Device::putNextDataBit() {
    driveTXD((txShift & 1) != 0);
    // Adding, not setting, carries a late tick's overshoot into the next bit: from -3, the next
    // bit lasts 3406.09 cycles instead of 3409.09.
    txCountdown += cyclesPerBit;
    txShift = static_cast<uint8_t>(txShift >> 1);
    ++txBitIndex;
}

// An idle transmitter does not touch TXD: a level set through setTXD stays until a character is
// actually sent.
void RS232Device::transmitterStep(uint32_t cycles) {
    const double n = static_cast<double>(cycles);
    switch (txState) {
    case RS232TxState::Idle:
        if (txQueue.empty()) return;
        txShift = txQueue.front();
        txQueue.pop_front();
        txBitIndex = 0;
        driveTXD(false);
        txCountdown = cyclesPerBit;
        txState = RS232TxState::StartBit;
        return;
    case RS232TxState::StartBit:
        txCountdown -= n;
        if (txCountdown > 0.0) return;
        putNextDataBit();
        txState = RS232TxState::DataBits;
        return;
    case RS232TxState::DataBits:
        txCountdown -= n;
        if (txCountdown > 0.0) return;
        // A long tick may owe several bits, so they go out until the countdown is positive again.
        while (txBitIndex < dataBits) {
            putNextDataBit();
            if (txCountdown > 0.0) return;
        }
        driveTXD(true);
        txCountdown += stopBits * cyclesPerBit;
        txState = RS232TxState::StopBit;
        return;
    case RS232TxState::StopBit:
        txCountdown -= n;
        if (txCountdown > 0.0) return;
        driveTXD(true);
        txState = RS232TxState::Idle;
        txCountdown = 0.0;
        txShift = 0;
        txBitIndex = 0;
        return;
    }
}

void RS232Device::receiverStep(uint32_t cycles) {
    const bool level = rxd;
    const double n = static_cast<double>(cycles);
    switch (rxState) {
    case RS232RxState::Idle:
        // Only a fall starts a character; a line that merely stays low does not.
        if (previousRxd && !level) {
            rxState = RS232RxState::DataBits;
            rxShift = 0;
            rxBitIndex = 0;
            // One and a half bits from the start edge, about 5113.6 cycles at the default rate, is
            // the middle of data bit 0; whole bit steps then keep each sample centred.
            rxCountdown = 1.5 * cyclesPerBit;
        }
        break;
    case RS232RxState::DataBits:
        rxCountdown -= n;
        if (rxCountdown > 0.0) break;
        do {
            if (level) rxShift = static_cast<uint8_t>(rxShift | (1u << rxBitIndex));
            ++rxBitIndex;
            rxCountdown += cyclesPerBit;
        } while (rxBitIndex < dataBits && rxCountdown <= 0.0);
        if (rxBitIndex >= dataBits) rxState = RS232RxState::StopBit;
        break;
    case RS232RxState::StopBit:
        rxCountdown -= n;
        if (rxCountdown > 0.0) break;
        // A low level where the stop bit belongs drops the character. One stop bit is checked,
        // whatever stopBits says.
        if (level) rxQueue.push_back(rxShift);
        rxState = RS232RxState::Idle;
        rxCountdown = 0.0;
        rxBitIndex = 0;
        rxShift = 0;
        break;
    }
    previousRxd = level;
}

std::string RS232Device::describe() const {
    std::string out = "RS232 Device:\n";
    out += std::string("  Outputs: TXD=") + levelText(txd) + " DTR=" + levelText(dtr) + " RTS=" + levelText(rts) + "\n";
    out += std::string("  Inputs:  RXD=") + levelText(rxd) + " DSR=" + levelText(dsr) + " CTS=" + levelText(cts) +
           " DCD=" + levelText(dcd) + " RI=" + levelText(ri) + "\n";
    out += std::string("  Peer: ") + (peer != nullptr ? "attached" : "none") + "\n";
    out += std::string("  TX Engine: state=") + txStateName(txState) + " bit=" + std::to_string(txBitIndex) +
           " shift=$" + hexNoPad(txShift) + " queued=" + std::to_string(txQueue.size()) + "\n";
    out += std::string("  RX Engine: state=") + rxStateName(rxState) + " bit=" + std::to_string(rxBitIndex) +
           " shift=$" + hexNoPad(rxShift) + " queued=" + std::to_string(rxQueue.size()) +
           " baud=" + std::to_string(baud) + "\n";
    return out;
}
