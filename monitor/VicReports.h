#pragma once

// The vic command's reports: each reads the chip through the back end and returns finished text;
// none changes the machine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/Vic.h"

class MLMonitorBackend;

// ---- Registers, border, sprites, row state ----
std::string printVicRegisters(const MLMonitorBackend& backend, const std::string& group);
std::string printBorderState(const MLMonitorBackend& backend);
std::string printBorderWindow(const MLMonitorBackend& backend, int32_t raster);
std::string printBorderWindowAtCurrentRaster(const MLMonitorBackend& backend);
std::string printSpriteDmaState(const MLMonitorBackend& backend);
std::string printBadlineRowState(const MLMonitorBackend& backend);

// ---- Register-write events ----
std::string rasterEventTypeName(uint8_t type);
std::string rasterEventDetail(const VicRegisterChange& event);
std::string printAllRasterEvents(const MLMonitorBackend& backend);
std::string printRasterEvents(const MLMonitorBackend& backend, uint32_t raster);
std::string printRasterEventSummary(const MLMonitorBackend& backend);

// ---- Row state and background fetches ----
struct FoundRowState {
    const VicRowSnapshot* snapshot = nullptr;
    bool previousFrame = false;
};
FoundRowState findRowState(uint32_t raster, const std::vector<VicRowSnapshot>& current,
                           const std::vector<VicRowSnapshot>& previous);
std::string rowStateSummary(uint32_t raster, bool preferPrevious, const std::vector<VicRowSnapshot>& current,
                            const std::vector<VicRowSnapshot>& previous, uint32_t lineCount);
std::string printRasterRowState(const MLMonitorBackend& backend, int32_t raster);
std::string printBadlineTimeline(const MLMonitorBackend& backend, int32_t raster);
std::string printBackgroundRow(const MLMonitorBackend& backend, uint32_t raster);
std::string printBackgroundCell(const MLMonitorBackend& backend, uint32_t raster, uint32_t column);

// ---- Bus cycles ----
std::string busSlotName(int32_t slot);
std::string appendFlagWord(const std::string& text, const std::string& word);
// The fetch map's opening lines (title, raster, bad line), or its refusal without a chip or for a raster
// outside the frame; `valid` tells which.
std::string rasterFetchMapHeading(const MLMonitorBackend& backend, uint32_t raster, bool& valid);
std::string printRasterFetchMap(const MLMonitorBackend& backend, uint32_t raster);
std::string printCycleDebug(const MLMonitorBackend& backend, int32_t raster, int32_t cycle);
std::string printLiveCycleDebug(const MLMonitorBackend& backend);
