/*
 * Turns the two button presses into register, line and bank changes on the attached cartridge; the
 * version's hook acts first, and the NMI or warm reset is requested once the mapping is in place.
 */
#include "cartridge/SuperSnapshotMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void SuperSnapshotMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        enterFreeze();
        loadBank(0);
        cartridge->setExromLine(true);
        cartridge->setGameLine(false);
        if (ramAtRomlWhileFrozen()) memory->cartRamAtRoml = true;
        cartridge->requestNMI();
    } else if (index == 1) {
        resetLine();
        cartridge->requestWarmReset();
    }
}

void SuperSnapshotMapper::resetLine() {
    if (!attached()) return;
    leaveFreeze();
    reapply();
}
