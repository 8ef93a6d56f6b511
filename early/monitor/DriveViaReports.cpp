/*
 * Prints the register reports for a drive's two VIA chips, each found by number and formatted by
 * shared helpers. If the lookup gives null, the report ends with no text added here.
 */
#include <iostream>
#include <string>

#include "iec/DriveVIABase.h"
#include "monitor/DriveReports.h"

// The earlier VIA reports end with the interrupt line: the earlier VIAs show no timer run-time state.

void printDriveVIA1(const MLMonitorBackend& backend, int32_t device) {
    DriveVIABase* via = findReportedVia(backend, device, 1);
    if (via == nullptr) return;
    std::string text = viaRegisterLines(via->registerView(), "VIA1 Registers:", false);
    text += std::string("  IRQ Active:   ") + (via->irqActive() ? "YES" : "NO") + "\n";
    std::cout << text;
}

// Differs from the VIA1 report by the mechanics lines, built from the port view and placed between
// the registers and the interrupt line.
void printDriveVIA2(const MLMonitorBackend& backend, int32_t device) {
    DriveVIABase* via = findReportedVia(backend, device, 2);
    if (via == nullptr) return;
    std::string text = viaRegisterLines(via->registerView(), "VIA2 Registers (Mechanics):", true);
    text += viaMechanicsLines(via->portView());
    text += std::string("  IRQ Active: ") + (via->irqActive() ? "YES" : "NO") + "\n";
    std::cout << text;
}
