#pragma once

// The computer's end of the serial bus: where the bus reports the resolved lines. The mainboard's
// CIA2 implements it (the machine builder hands it to the bus); the bus owns the interface so that it
// needs nothing from the board above it. The reports come once per line change, never per cycle.
class ComputerSerialPort {
public:
    virtual ~ComputerSerialPort() = default;

    // asserted = the resolved line is pulled low.
    virtual void onATNChanged(bool asserted) = 0;
    virtual void onCLKChanged(bool asserted) = 0;
    virtual void onDataChanged(bool asserted) = 0;
    // The SRQ level (true = high), reported on every re-evaluation.
    virtual void onSRQChanged(bool high) = 0;

    // The SRQ level the port last heard. The bus's clocking compares it after every drive run to
    // report only what the port has not seen, so it is a plain field rather than a call.
    bool previousSrqLevel = false;
};
