#pragma once

#include <cstdint>
#include <vector>

class ExpansionPortBus;

// The memory's cartridge buffers and RAM switches, which a bank placement changes: taken before a
// cartridge is replaced so that a refused replacement can put them back.
class CartridgeBufferView {
public:
    // Empty when there is no memory.
    static CartridgeBufferView capture(const ExpansionPortBus* memory);
    void restoreTo(ExpansionPortBus* memory) const;

private:
    std::vector<uint8_t> roml, romh, ultimax;
    bool ramAtRoml = false;
    bool ramAtRomh = false;
    bool ramAtRomhAlone = false;
    bool decodesWrites = false;
};
