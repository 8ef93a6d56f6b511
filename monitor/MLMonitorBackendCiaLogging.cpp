/*
 * Switches the log flag of whichever CIA the type names; other types and absent chips change
 * nothing.
 */
#include "board/CIA1.h"
#include "board/CIA2.h"
#include "monitor/MLMonitorBackend.h"

void MLMonitorBackend::setCiaLogging(int type, bool on) {
    if (type == static_cast<int>(LogComponent::CIA1)) {
        if (cia1 != nullptr) cia1->logEnabled = on;
    } else if (type == static_cast<int>(LogComponent::CIA2)) {
        if (cia2 != nullptr) cia2->logEnabled = on;
    }
}
