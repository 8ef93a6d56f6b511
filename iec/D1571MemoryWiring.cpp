/*
 * Links the chips to their drive; the owner must not be null.
 */
#include "iec/D1571.h"
#include "iec/D1571Memory.h"

void D1571Memory::attach(D1571* owner) {
    drive = owner;
    via1.attach(owner, 1);
    via2.attach(owner, 2);
    cia.drive = owner;
    fdc.setHost(&owner->sectors);
}
