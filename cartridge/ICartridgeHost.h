#pragma once

// What a cartridge may ask of the machine it is plugged into: its Reset button, a power cycle and
// its Freeze button's NMI. The cartridge owns this so it never reaches up to the machine; Computer
// implements it and the machine builder hands it to the expansion port.
class ICartridgeHost {
public:
    virtual ~ICartridgeHost() = default;
    virtual void warmReset() = 0;
    virtual void coldReset() = 0;
    virtual void pulseNMI() = 0;
};
