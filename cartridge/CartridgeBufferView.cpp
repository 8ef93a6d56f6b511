/*
 * Copies the memory's three cartridge buffers and four switches out and back by value, so later
 * bank placements cannot alter the saved view.
 */
#include "cartridge/CartridgeBufferView.h"

#include "cartridge/ExpansionPortBus.h"

CartridgeBufferView CartridgeBufferView::capture(const ExpansionPortBus* memory) {
    CartridgeBufferView view;
    if (memory) {
        view.roml = memory->cartLo;
        view.romh = memory->cartHi;
        view.ultimax = memory->cartHiE000;
        view.ramAtRoml = memory->cartRamAtRoml;
        view.ramAtRomh = memory->cartRamAtRomh;
        view.ramAtRomhAlone = memory->cartRamAtRomhAlone;
        view.decodesWrites = memory->cartridgeDecodesWrites;
    }
    return view;
}

// Sets the fields only and does not call refreshCartridgeView. The view keeps its own copy, so it
// can be restored again.
void CartridgeBufferView::restoreTo(ExpansionPortBus* memory) const {
    if (!memory) return;
    memory->cartLo = roml;
    memory->cartHi = romh;
    memory->cartHiE000 = ultimax;
    memory->cartRamAtRoml = ramAtRoml;
    memory->cartRamAtRomh = ramAtRomh;
    memory->cartRamAtRomhAlone = ramAtRomhAlone;
    memory->cartridgeDecodesWrites = decodesWrites;
}
