/*
 * Turns the bus's state into readable text: dumpPhysicalBus returns a string built from one
 * snapshot, while dumpState reads the live bus and prints to standard output, with a line for each
 * device.
 */
#include "iec/IECBusReport.h"

#include <iostream>

#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "iec/Peripheral.h"

std::string IECBusReport::dumpPhysicalBus(const IECBUS& bus) {
    const IECBusSnapshot s = bus.snapshot();
    // Two wordings keep opposite senses apart: a true level prints H, a true pull prints yes, so a
    // C64 pulling CLK shows CLK=L among the resolved lines and CLK=yes among its own.
    auto level = [](bool high) { return high ? "H" : "L"; };
    auto low = [](bool pulled) { return pulled ? "yes" : "no"; };
    std::string out = "IEC physical bus:\n";
    out += std::string("  Resolved lines: ATN=") + level(s.atnLevel) + "  CLK=" + level(s.clkLevel) +
           "  DATA=" + level(s.dataLevel) + "  SRQ=" + level(s.srqLevel) + "\n";
    out += std::string("  C64 drives low: ATN=") + low(s.c64AtnLow) + "  CLK=" + low(s.c64ClkLow) +
           "  DATA=" + low(s.c64DataLow) + "\n";
    out += std::string("  Peripheral drives low: ATN=") + low(s.anyDeviceAtnLow) + " (" +
           std::to_string(s.atnPullCount) + ")  CLK=" + low(s.anyDeviceClkLow) + " (" + std::to_string(s.clkPullCount) +
           ")  DATA=" + low(s.anyDeviceDataLow) + " (" + std::to_string(s.dataPullCount) + ")\n";
    out += "\nLegacy/software IEC decode:\n";
    out += "  State enum: " + std::to_string(uint32_t(s.busState)) + "\n";
    // A negative number means no talker, so device 0 is still printed as a number.
    out += "  Talker device: " + (s.talkerDevice >= 0 ? std::to_string(s.talkerDevice) : std::string("(none)")) + "\n";
    out += "  Listener count: " + std::to_string(s.listenerCount) + "\n";
    return out;
}

void IECBusReport::dumpState(const IECBUS& bus, const std::string& tag) {
    auto level = [](bool high) { return high ? "H" : "L"; };
    // Any state but ATTENTION prints as IDLE here; the numeric busState on the drive lines tells
    // the others apart.
    std::cout << "[IECBUS] " << tag << "  ATN=" << level(bus.atnLevel) << " CLK=" << level(bus.clkLevel)
              << " DATA=" << level(bus.dataLevel) << " state=" << (bus.commands.busState == IECBusState::ATTENTION ? "ATTENTION" : "IDLE")
              << "\n";
    for (const auto& [number, device] : bus.devices) {
        std::cout << "  dev " << number;
        // A null entry and a device that is not a drive both end in a null drive, so both take the
        // short line and no snapshot is asked of them.
        Drive* drive = device != nullptr ? device->asDrive() : nullptr;
        if (drive == nullptr) {
            std::cout << " (non-drive peripheral)\n";
            continue;
        }
        const DriveBusSnapshot d = drive->debugSnapshot();
        std::cout << " atnLow=" << d.atnLow << " clkLow=" << d.clkLow << " dataLow=" << d.dataLow
                  << " drvAssertClk=" << d.clkOut << " drvAssertData=" << d.dataOut << " listening=" << d.listening
                  << " talking=" << d.talking << " busState=" << uint32_t(bus.commands.busState) << " waitingForAck=" << d.waitingForAck
                  << " talkQueueLen=" << d.talkQueueLength << "\n";
    }
}
