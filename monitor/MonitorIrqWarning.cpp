/*
 * Tests one bit of the interrupt line's source mask and supplies the fixed text that goes with it.
 */
#include "monitor/MonitorIrqWarning.h"

#include "cpu/IRQLine.h"
#include "monitor/MLMonitorBackend.h"

bool monitorIrqForced(const MLMonitorBackend* backend) {
    // Without a backend or an interrupt line nothing can be forced, so the answer is false.
    if (backend == nullptr || backend->irqLine == nullptr) return false;
    return (backend->irqLine->sourceMask & static_cast<uint8_t>(IrqSource::Monitor)) != 0;
}

const char* monitorIrqWarning() {
    return "WARNING: monitor IRQ source is still forced active.\n"
           "This can cause an IRQ storm, fast cursor flashing, and slow BASIC input.\n\n"
           "Use:\n"
           "  irq clear\n"
           "  g\n\n"
           "Or run anyway with:\n"
           "  g force\n";
}
