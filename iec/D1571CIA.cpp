/*
 * Has the drive sample its interrupt sources again whenever the CIA's level changes.
 */
#include "iec/D1571CIA.h"

#include "iec/Drive.h"

void D1571CIA::irqChanged(bool level) {
    (void)level;
    if (drive != nullptr) drive->updateIrq();
}
