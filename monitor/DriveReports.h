#pragma once

// The drive command's reports: the device table, one drive's summary, bus state, memory, processor and
// chips, and the single step of its processor. Each prints to standard output (built whole first).

#include <cstdint>
#include <string>

#include "iec/DriveTypes.h"

class Drive;
class DriveVIABase;
class MLMonitorBackend;
struct ViaRegisterView;
struct ViaTimerView;

std::string driveStatusName(DriveStatus status);
// The drive under the device number, or null after printing why there is none (no bus, no device in
// 0-255 under the number, a device that is not a drive).
Drive* findReportedDrive(const MLMonitorBackend& backend, int32_t device);

void printDriveList(const MLMonitorBackend& backend);
void printDriveSummary(const MLMonitorBackend& backend, int32_t device);
void printDriveBusState(const MLMonitorBackend& backend, int32_t device);
void printDriveMemory(const MLMonitorBackend& backend, int32_t device, uint16_t start, uint16_t count);
void printDriveCPU(const MLMonitorBackend& backend, int32_t device);
void stepDriveCPU(const MLMonitorBackend& backend, int32_t device);

// VIA 1 or 2 of the drive, or null after printing why there is none.
DriveVIABase* findReportedVia(const MLMonitorBackend& backend, int32_t device, int which);
// The register lines of a VIA report under its title; `wide` gives the VIA2 labels one more blank.
std::string viaRegisterLines(const ViaRegisterView& view, const std::string& title, bool wide);
// The VIA2 report's mechanics block from the VIA's port view.
std::string viaMechanicsLines(uint32_t portView);

// The two VIA reports (monitor/DriveViaReports.cpp: the register lines, the IRQ line and the timers'
// run-time state).
void printDriveVIA1(const MLMonitorBackend& backend, int32_t device);
void printDriveVIA2(const MLMonitorBackend& backend, int32_t device);
void printTimerState(std::string& text, const ViaTimerView& timers);
void printDriveCIA(const MLMonitorBackend& backend, int32_t device);
void printDriveFDC(const MLMonitorBackend& backend, int32_t device);
