#include "board/CIATraceOutput.h"

#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

bool CIATraceOutput::on(uint64_t detailBit) const {
    return traceManager != nullptr && traceManager->isCiaEnabled(chip, detailBit);
}

TraceTimestamp CIATraceOutput::stamp() const {
    TraceTimestamp stamp;
    if (traceManager == nullptr) return stamp;
    if (cpu != nullptr) stamp.cycles = cpu->totalCycles;
    if (vic != nullptr) {
        stamp.rasterLine = vic->rasterLine;
        stamp.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    return stamp;
}

void CIATraceOutput::line(const std::string& text) const { traceManager->traceStamped(text, stamp()); }

void CIATraceOutput::irq(uint8_t flags, bool output) const {
    if (!on(traceBit(TraceDetail::CiaIrq))) return;
    traceManager->traceCiaIrq(chip, flags, output, stamp());
}

void CIATraceOutput::timer(char which, uint16_t value) const {
    if (!on(traceBit(TraceDetail::CiaTimer))) return;
    traceManager->traceCiaTimer(chip, which, value, true, stamp());
}

bool CIATraceOutput::iecOn() const { return on(traceBit(TraceDetail::CiaIec)); }

void CIATraceOutput::tagged(const char* tag, const std::string& body) const {
    line("[CIA" + std::to_string(chip) + ":" + tag + "] " + body);
}
