#pragma once

#include <cstdint>

class Filter;
class Voices;

// The SID's output stage: the voices routed by RES/FILT to the filter or the direct path (voice 3 off
// mutes only the direct path), the filter's mode outputs, the master volume and the output
// amplifier's saturation, then the coupling capacitor's DC block. The volume setting also moves the
// output's DC level, the path through which programs play samples by writing the volume register.
class Mixer {
public:
    // One output sample from the voices' current levels and the RES/FILT and MODE/VOL registers.
    double mix(Voices& voices, Filter& filter, uint8_t resFilt, uint8_t modeVol, int32_t model);
    void reset();
    // State loading; the values were checked.
    void restore(double dcInput, double dcOutput);

    double dcInput() const { return dcInput_; }
    double dcOutput() const { return dcOutput_; }

private:
    double dcInput_ = 0.0;
    double dcOutput_ = 0.0;
};
