#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/UiStatusSnapshot.h"

// The strip along the bottom of the window: each drive with its lamps and the head's track and
// sector, the datasette (the PLAY key, the motor, how far the tape has played) and "Paused" while
// the machine is held. It is a bar of the window, as the menu bar is at the top: the picture is
// letterboxed into the space between the two and the dialogs are placed there, so the strip never
// covers either.
class StatusStrip {
public:
    static constexpr const char* kWindowName = "##StatusStrip";
    static constexpr const char* kPausedText = "Paused";

    // Lamp colours as red, green, blue, alpha.
    struct LampColour {
        uint8_t r, g, b, a;
        bool operator==(const LampColour&) const = default;
    };

    // One entry of the strip: a text, the lamps after it and a text after those. An alert stands
    // at the right end of its line in the warning colour.
    struct Item {
        std::string text;
        std::vector<IndicatorLampView> lamps;
        std::string after;
        std::string tooltip;
        bool alert = false;
    };

    void draw(const UiStatusSnapshot& shown);

    // The entries in their order: the drives present, the datasette, then "Paused" when held.
    static std::vector<Item> items(const UiStatusSnapshot& shown);
    static std::string driveText(const DriveSnapshot& drive);
    static std::string headText(const DriveSnapshot& drive);
    static std::string tapeText(const TapeView& tape);
    // Minutes and seconds of tape ("12:05"), whole seconds cut off.
    static std::string tapeClock(uint64_t cycles, double cyclesPerSecond);
    static LampColour lampColour(int32_t index, bool on);
    // The line each entry goes on when entries `widths` wide stand `gap` apart in lines `available`
    // wide, each line as full as it gets; an entry wider than a line has a line of its own.
    static std::vector<int> linesOf(const std::vector<float>& widths, float available, float gap);

private:
    static float itemWidth(const Item& item);
    // Draws an entry from its top left corner; true while the pointer is over it.
    static bool drawItem(const Item& item, float x, float y);
};
