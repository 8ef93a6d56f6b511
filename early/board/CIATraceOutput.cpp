/*
 * Forwards a CIA's trace lines to the trace manager, each stamped with processor cycle and raster
 * position.
 */
#include "board/CIATraceOutput.h"

#include "board/CIATraceStamp.h"
#include "diagnostics/TraceManager.h"

// Uses the manager unchecked, so it is reached through on(), which tests for null first.
bool CIATraceOutput::enabled(uint64_t detailBit) const { return traceManager->isCiaEnabled(chip, detailBit); }

TraceTimestamp CIATraceOutput::stamp() const { return CIATraceStamp::of(traceManager, cpu, vic); }

// Tests neither manager nor detail: the caller must have asked on() first.
void CIATraceOutput::line(const std::string& text) const { traceManager->traceStamped(text, stamp()); }

void CIATraceOutput::irqLine(uint8_t flags, bool output) const {
    if (!on(traceBit(TraceDetail::CiaIrq))) return;
    traceManager->traceCiaIrq(chip, flags, output, stamp());
}

void CIATraceOutput::timerLine(char which, uint16_t value) const {
    if (!on(traceBit(TraceDetail::CiaTimer))) return;
    traceManager->traceCiaTimer(chip, which, value, true, stamp());
}

bool CIATraceOutput::iecOn() const { return on(traceBit(TraceDetail::CiaIec)); }

void CIATraceOutput::tagged(const char* tag, const std::string& body) const {
    // Chip 2 with tag "IEC" gives "[CIA2:IEC] " before the body.
    line("[CIA" + std::to_string(chip) + ":" + tag + "] " + body);
}
