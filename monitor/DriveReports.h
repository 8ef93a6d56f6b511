#pragma once

// The drive command's reports: the device table, one drive's summary, bus state, memory, processor and
// chips, and the single step of its processor. Each prints to standard output (built whole first).

#include <cstdint>
#include <string>

#include "iec/DriveTypes.h"

class Drive;
class MLMonitorBackend;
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

void printDriveVIA1(const MLMonitorBackend& backend, int32_t device);
void printDriveVIA2(const MLMonitorBackend& backend, int32_t device);
void printTimerState(std::string& text, const ViaTimerView& timers);
void printDriveCIA(const MLMonitorBackend& backend, int32_t device);
void printDriveFDC(const MLMonitorBackend& backend, int32_t device);
