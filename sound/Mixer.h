#pragma once

// The SID's output mix has no state of its own; SID::nextSample performs it. The member keeps the chip's
// parts visible in one place for the reports.
class Mixer {
public:
    virtual ~Mixer() = default;
};
