#pragma once

#include <cstdint>

// The video chip as the processor sees it beside the bus: where the beam stands, for the monitor's
// timing view and the trace stamps, and the AEC level a reset starts from. The video chip sits above
// the processor, so the processor owns this view and Vic implements it. Nothing on the per-cycle
// path calls it: the chip drives the processor's AEC input itself every cycle.
class IVideoPosition {
public:
    virtual uint16_t beamLine() const = 0;
    // The chip's cycle within the line times 8, truncated to 16 bits.
    virtual uint16_t beamDot() const = 0;
    virtual bool aecLevelHigh() const = 0;

protected:
    ~IVideoPosition() = default;
};
