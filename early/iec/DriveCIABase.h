#pragma once

#include <array>
#include <cstdint>

// Pointers into a live drive CIA, for the monitor; reading through them has no side effect.
struct CiaRegisterView {
    // Registers 0-15 in register order; entry 13 is the interrupt mask, not the pending flags.
    std::array<const uint8_t*, 16> registers{};
    const uint16_t* timerACounter = nullptr;
    const uint16_t* timerALatch = nullptr;
    const uint16_t* timerBCounter = nullptr;
    const uint16_t* timerBLatch = nullptr;
};

// What the monitor sees of a drive's 6526. Everything else about the chip is plain operations that
// the drive memory calls by name.
class DriveCIABase {
public:
    virtual ~DriveCIABase() = default;
    virtual CiaRegisterView registerView() const = 0;
};
