#pragma once

#include "sound/Envelope.h"
#include "sound/Oscillator.h"

// One of the SID's three voices: an oscillator whose DAC level is scaled by an envelope.
class Voice {
public:
    explicit Voice(double sampleRate = 44100.0) : envelope(sampleRate) {}
    virtual ~Voice() = default;

    double output() const;
    void setClock(double hz);
    void setADSR(uint8_t a, uint8_t d, uint8_t s, uint8_t r) { envelope.setRates(a, d, s, r); }
    void reset();

    Oscillator oscillator;
    Envelope envelope;
    bool routedToFilter = false;
    double clockHz = 0.0;
};
