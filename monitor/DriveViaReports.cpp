/*
 * Assembles the reports for a drive's two VIA chips. Each takes its chip from findReportedVia,
 * which has already printed the reason when it returns null, then joins the shared register lines,
 * the IRQ state and the timer state and prints them together. The second report also has a
 * mechanics block decoded from the port view.
 */
#include <iostream>
#include <string>

#include "iec/DriveVIABase.h"
#include "monitor/DriveReportFields.h"
#include "monitor/DriveReports.h"
#include "monitor/MonitorArguments.h"

using drive_report::bit;

void printTimerState(std::string& text, const ViaTimerView& t) {
    text += "\nTimer Runtime State\n-------------------\n";
    // Some labels differ from the fields behind them: JustLoaded shows the load delay, InhibitIRQ
    // shows t1Fired and PB7 shows auxFlag.
    text += "T1 Counter: $" + hexWordText(t.t1Counter) + "  Latch: $" + hexWordText(t.t1Latch) +
            "  Running: " + bit(t.t1Running) + "  JustLoaded: " + bit(t.t1LoadDelay) +
            "  ReloadPending: " + bit(t.t1ReloadPending) + "  InhibitIRQ: " + bit(t.t1Fired) + "  PB7: " + bit(t.auxFlag) +
            "\n";
    text += "T2 Counter: $" + hexWordText(t.t2Counter) + "  Latch: $" + hexWordText(t.t2Latch) +
            "  Running: " + bit(t.t2Running) + "  JustLoaded: " + bit(t.t2LoadDelay) + "  InhibitIRQ: " + bit(t.t2Fired) +
            "  LowLatchByte: $" + hexByteText(t.t2LatchLow) + "\n";
}

void printDriveVIA1(const MLMonitorBackend& backend, int32_t device) {
    DriveVIABase* via = findReportedVia(backend, device, 1);
    if (via == nullptr) return;
    std::string text = viaRegisterLines(via->registerView(), "VIA1 Registers:", false);
    text += std::string("  IRQ Active:   ") + (via->irqActive() ? "YES" : "NO") + "\n";
    printTimerState(text, via->timerView());
    std::cout << text;
}

void printDriveVIA2(const MLMonitorBackend& backend, int32_t device) {
    DriveVIABase* via = findReportedVia(backend, device, 2);
    if (via == nullptr) return;
    std::string text = viaRegisterLines(via->registerView(), "VIA2 Registers (Mechanics):", true);
    // portView() packs presence, motor, LED and density into one word; when its lowest byte is
    // zero the block is a single line saying there is no mechanics information.
    text += viaMechanicsLines(via->portView());
    text += std::string("  IRQ Active: ") + (via->irqActive() ? "YES" : "NO") + "\n";
    printTimerState(text, via->timerView());
    std::cout << text;
}
