#pragma once

#include <cstdint>

struct VicRegisterChunk;
struct VicRuntimeChunk;

// The light-pen latch ($D013/$D014): the LP input's falling edge takes the beam position, once a
// frame. The Vic tells it where the beam stands and raises the light-pen interrupt when it latches.
class VicLightPen {
public:
    void reset() { *this = VicLightPen{}; }

    uint8_t x() const { return x_; } // $D013: the X counter, halved
    uint8_t y() const { return y_; } // $D014: the raster line's low byte
    bool inputLow() const { return low_; }
    // The processor writes the latch like any register.
    void writeX(uint8_t value) { x_ = value; }
    void writeY(uint8_t value) { y_ = value; }
    bool latchedThisFrame() const { return latched_; }

    // The input's new level (true: pulled low). A falling edge latches `x` and `line` unless the latch
    // took this frame's trigger already or is `held`; true when it latched (the interrupt is due).
    bool setInput(bool low, bool held, uint8_t x, int line) {
        const bool falling = low && !low_;
        low_ = low;
        if (!falling || latched_ || held) return false;
        latch(x, line);
        return true;
    }
    // The latch re-arms for a new frame. An input still (or already) low then triggers at once, taking
    // `x` on line 0; true when it did.
    bool rearm(uint8_t x) {
        latched_ = false;
        if (!low_) return false;
        latch(x, 0);
        return true;
    }

    void save(VicRegisterChunk& registers, VicRuntimeChunk& runtime) const;
    void loadRegisters(const VicRegisterChunk& chunk);
    // Files from before the latch was saved: a light-pen flag still set in `interruptFlags` says the
    // latch took this frame's trigger.
    void loadRuntime(const VicRuntimeChunk& chunk, uint8_t interruptFlags);

private:
    void latch(uint8_t x, int line) {
        latched_ = true;
        x_ = x;
        y_ = uint8_t(line & 0xFF);
    }

    uint8_t x_ = 0, y_ = 0;
    bool low_ = false;     // the LP input's level
    bool latched_ = false; // the latch took this frame's trigger; it re-arms with the next frame
};
