#pragma once

#include <cstdint>
#include <deque>
#include <string>

enum class RS232TxState : uint32_t { Idle = 0, StartBit = 1, DataBits = 2, StopBit = 3 };
enum class RS232RxState : uint32_t { Idle = 0, DataBits = 1, StopBit = 2 };

struct RS232Settings {
    uint32_t baud = 300;
    uint8_t dataBits = 8;
    uint8_t stopBits = 1;
};

// One end of an RS-232 link on the user port: line levels (true = high, the idle mark level), an
// optional null-modem peer, and a bit-level transmitter and receiver paced in machine cycles.
// Characters are one start bit, dataBits data bits (least significant first), stopBits stop bits,
// no parity.
class RS232Device {
public:
    RS232Device() = default;
    virtual ~RS232Device() = default;
    RS232Device(const RS232Device&) = delete;
    RS232Device& operator=(const RS232Device&) = delete;

    // Outputs; with a peer they also set the peer's matching inputs (TXD->RXD, RTS->CTS,
    // DTR->DSR and DCD).
    void setTXD(bool high);
    void setRTS(bool high);
    void setDTR(bool high);

    void setClock(double hz);
    // Copies the settings, correcting invalid ones (baud 0 -> 300, data bits outside 1-8 -> 8,
    // stop bits 0 -> 1).
    void configure(const RS232Settings& settings);

    bool isTransmitIdle() const { return txState == RS232TxState::Idle && txQueue.empty(); }
    bool hasReceivedByte() const { return !rxQueue.empty(); }
    bool readReceivedByte(uint8_t& out);
    void queueTransmitByte(uint8_t value) { txQueue.push_back(value); }

    // Receiver, then transmitter, over the cycles; nothing at all for 0 cycles.
    void tick(uint32_t cycles);

    std::string describe() const;

    RS232Device* peer = nullptr;
    uint32_t baud = 300;
    uint8_t dataBits = 8;
    uint8_t stopBits = 1;
    uint32_t rxBitIndex = 0;
    uint8_t rxShift = 0;
    bool previousRxd = true;
    bool dtr = true;
    bool dsr = true;
    bool rts = true;
    bool txd = true;
    bool rxd = true;
    bool cts = true;
    bool dcd = true;
    bool ri = true;
    double clockHz = 1022727.0;
    double cyclesPerBit = 1022727.0 / 300.0;
    RS232TxState txState = RS232TxState::Idle;
    std::deque<uint8_t> txQueue;
    double txCountdown = 0.0;
    uint8_t txShift = 0;
    uint8_t txBitIndex = 0;
    double rxCountdown = 0.0;
    RS232RxState rxState = RS232RxState::Idle;
    std::deque<uint8_t> rxQueue;

private:
    void receiverStep(uint32_t cycles);
    void transmitterStep(uint32_t cycles);
    void driveTXD(bool high);
    void putNextDataBit();
};
