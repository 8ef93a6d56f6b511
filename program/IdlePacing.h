#pragma once

#include <chrono>

// When the window of a held machine (paused, a file dialog open, the monitor open) is redrawn, and
// how long the run loop may sleep waiting for host events in between.
//
// A held machine changes nothing by itself: its picture needs drawing again only after host input,
// which the overlay and the monitor answer (a hover, a click, typed text), for a short while after
// it (Dear ImGui settles a popup or an auto-sized window over a frame or two), and now and then for
// the blinking cursors of the monitor and the text fields. Never more often than the display shows
// frames.
class IdlePacing {
public:
    using Clock = std::chrono::steady_clock;

    // After host input, redraws follow the display's rate for this long.
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(250);
    // Without input, a redraw this often: the cursors blink every 500 ms.
    static constexpr Clock::duration kBlink = std::chrono::milliseconds(250);

    // The display's frame period (the fastest redraws go).
    void setRedrawPeriod(Clock::duration period) { redrawPeriod = period; }
    // Host events were handled (or something else changed what the window shows).
    void noteInput(Clock::time_point now) { settleUntil = now + kSettle; }
    bool redrawDue(Clock::time_point now) const { return now >= nextRedraw(); }
    void redrawn(Clock::time_point now) { lastRedraw = now; }
    // How long the loop may wait for host events before the next redraw is due; zero when it is due.
    Clock::duration waitFor(Clock::time_point now) const;

private:
    Clock::time_point nextRedraw() const;

    Clock::duration redrawPeriod = std::chrono::microseconds(16667);
    Clock::time_point lastRedraw{};
    Clock::time_point settleUntil{};
};
