#include "sound/Voice.h"

double Voice::output() const {
    const uint8_t control = oscillator.control();
    if ((control & Oscillator::kTest) || control < Oscillator::kTriangle) {
        return 0.0;
    }
    // A filtered voice that has fully released stays silent so the filter does not ring on a held DAC.
    if (routedToFilter && envelope.state() == Envelope::Idle && !(control & Oscillator::kGate)) {
        return 0.0;
    }
    return oscillator.dacLevel() * envelope.level();
}

void Voice::setClock(double hz) {
    clockHz = hz;
    oscillator.setClock(hz);
    envelope.setClock(hz);
}

void Voice::reset() {
    oscillator.reset();
    envelope.reset();
}
