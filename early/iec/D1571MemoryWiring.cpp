#include "iec/D1571.h"
#include "iec/D1571Memory.h"

namespace {

// The bus-line bits this would give (0, 2 and 7) are overlaid by the CIA's own line flags straight
// after the read, and nothing feeds those on the 1571, so every bit reads 0.
void readPortB(DriveCIA&, Drive*, uint8_t* pins) { *pins = 0x00; }

// Port A needs no entry: its pins are $FF before the read entries run. Port B of the 1571's CIA is
// not wired to the serial bus lines.
const DriveCIAPortHost kPortHost = {nullptr, readPortB, nullptr, nullptr};

}  // namespace

void D1571Memory::attach(D1571* owner) {
    drive = owner;
    via1.attach(owner, 1);
    via2.attach(owner, 2);
    cia.install(&kPortHost, owner, false);
    fdc.setHost(&owner->sectors);
}
