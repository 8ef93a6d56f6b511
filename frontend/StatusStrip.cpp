/*
 * Draws a status bar along the bottom edge of the main viewport. The snapshot is first turned into
 * entries of text and lamps; their widths are measured and wrapped into lines, the line count
 * gives the bar its height, and only then is the window opened and each entry drawn. Measuring and
 * drawing are separate passes that must agree on every distance. Both need a current ImGui frame
 * and font, while the functions that make the texts depend on their arguments alone.
 */
#include "frontend/StatusStrip.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

namespace {

constexpr float kLampRadius = 5.0f;
// An alert is dark text on an amber field, to be seen from the picture.
constexpr ImU32 kAlertField = IM_COL32(255, 190, 40, 255);
constexpr ImU32 kAlertText = IM_COL32(0, 0, 0, 255);

// The file's name without its folders: the whole path is the entry's tooltip.
std::string fileName(const std::string& path) {
    // Only a forward slash separates folders; a path without one is returned whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

float textWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

}  // namespace

// An unlit lamp is dark grey whatever its index, and a lit one with an index outside 0 to 3 is
// light grey.
StatusStrip::LampColour StatusStrip::lampColour(int32_t index, bool on) {
    if (!on) return {40, 40, 40, 255};
    switch (index) {
    case 0:
        return {0, 220, 80, 255};
    case 1:
        return {255, 60, 60, 255};
    case 2:
        return {255, 220, 60, 255};
    case 3:
        return {255, 180, 60, 255};
    default:
        return {200, 200, 200, 255};
    }
}

std::string StatusStrip::driveText(const DriveSnapshot& drive) {
    std::string text = "Drive " + std::to_string(drive.driveNumber);
    if (!drive.modelName.empty()) text += " (" + drive.modelName + ")";
    return text;
}

// A missing disk outranks any position. Track 18, sector 1 reads "T18 S01", as many characters as
// the placeholder for an unknown position.
std::string StatusStrip::headText(const DriveSnapshot& drive) {
    if (!drive.diskPresent) return "no disk";
    if (!drive.hasPosition) return "T-- S--";
    char text[32];
    std::snprintf(text, sizeof text, "T%02d S%02d", drive.track, drive.sector);
    return text;
}

// Drops the fraction of a second: 125,900,000 cycles at 1,000,000 a second give 125 seconds, shown
// as "2:05". A rate of zero or less gives "0:00" instead of a division by it. Minutes run on past
// 59.
std::string StatusStrip::tapeClock(uint64_t cycles, double cyclesPerSecond) {
    const uint64_t seconds = cyclesPerSecond > 0.0 ? uint64_t(double(cycles) / cyclesPerSecond) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The KERNAL runs the motor whenever a key is down, so PLAY pressed early winds the tape on while
// nobody reads it: the key, the motor and the position are all in sight.
std::string StatusStrip::tapeText(const TapeView& tape) {
    // With PLAY down the text goes on even without a tape, so the key and the motor still show.
    if (!tape.inserted && !tape.playDown) return "Tape: none";
    std::string text = "Tape: " + (tape.inserted ? fileName(tape.path) : std::string("none"));
    if (tape.inserted && !tape.playsPulses) text += " (T64)";
    text += tape.playDown ? "  PLAY" : "  STOP";
    text += tape.motorOn ? "  motor on" : "  motor off";
    // Without a length there is no counter, and the percentage below would divide by zero.
    if (!tape.inserted || !tape.playsPulses || tape.lengthCycles == 0) return text;
    // Limited to the length, so a position past it also compares equal below and shows as END.
    const uint64_t played = std::min(tape.playedCycles, tape.lengthCycles);
    text += "  " + tapeClock(played, tape.cyclesPerSecond) + " / " + tapeClock(tape.lengthCycles, tape.cyclesPerSecond);
    if (played == tape.lengthCycles) return text + "  END";
    // Never 100 % before the end: the end has a word of its own.
    const uint64_t percent = std::min<uint64_t>(99, played * 100 / tape.lengthCycles);
    // At 1,000,000 cycles a second, 30,000,000 of 120,000,000 cycles add "0:30 / 2:00  (25%)".
    return text + "  (" + std::to_string(percent) + "%)";
}

// The tape entry is added in every case, so the list is never empty. The paused entry goes last
// because draw pushes an alert to the right end of its line.
std::vector<StatusStrip::Item> StatusStrip::items(const UiStatusSnapshot& shown) {
    std::vector<Item> entries;
    for (const DriveSnapshot& drive : shown.drives) {
        if (drive.present) entries.push_back({driveText(drive), drive.lamps, headText(drive), drive.imagePath, false});
    }
    entries.push_back({tapeText(shown.tape), {}, {}, shown.tape.inserted ? shown.tape.path : std::string(), false});
    if (shown.paused) entries.push_back({kPausedText, {}, {}, {}, true});
    return entries;
}

std::vector<int> StatusStrip::linesOf(const std::vector<float>& widths, float available, float gap) {
    std::vector<int> lines;
    lines.reserve(widths.size());
    int line = 0;
    float used = 0.0f;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i > 0 && used + gap + widths[i] > available) {
            ++line;
            used = 0.0f;
        } else if (i > 0) {
            used += gap;
        }
        used += widths[i];
        lines.push_back(line);
    }
    return lines;
}

// Has to add up to what drawItem advances, as draw places the next entry by this width. A lamp
// takes two spaces, its label, one more space and its diameter: with a space of 4 and a label of
// 20 that is 12 + 20 + 10 = 42.
float StatusStrip::itemWidth(const Item& item) {
    const float space = ImGui::GetStyle().ItemInnerSpacing.x;
    float width = textWidth(item.text) + (item.alert ? 2.0f * space : 0.0f);
    for (const IndicatorLampView& lamp : item.lamps) width += 3.0f * space + textWidth(lamp.label) + 2.0f * kLampRadius;
    if (!item.after.empty()) width += 2.0f * space + textWidth(item.after);
    return width;
}

// Draws at screen coordinates through the window's draw list and returns whether the mouse is over
// the entry. The starting x is kept in left, since x moves along with the drawing.
bool StatusStrip::drawItem(const Item& item, float x, float y) {
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const float space = ImGui::GetStyle().ItemInnerSpacing.x;
    const float lineHeight = ImGui::GetFontSize();
    const ImU32 colour = item.alert ? kAlertText : ImGui::GetColorU32(ImGuiCol_Text);
    const float left = x;
    if (item.alert) {
        drawList->AddRectFilled(ImVec2(x, y - 1.0f), ImVec2(x + textWidth(item.text) + 2.0f * space, y + lineHeight + 1.0f),
                                kAlertField, 2.0f);
        x += space;
    }
    drawList->AddText(ImVec2(x, y), colour, item.text.c_str());
    x += textWidth(item.text) + (item.alert ? space : 0.0f);
    for (const IndicatorLampView& lamp : item.lamps) {
        x += 2.0f * space;
        drawList->AddText(ImVec2(x, y), colour, lamp.label.c_str());
        x += textWidth(lamp.label) + space;
        const ImVec2 centre(x + kLampRadius, y + lineHeight * 0.5f);
        const LampColour lit = lampColour(lamp.colour, lamp.on);
        drawList->AddCircleFilled(centre, kLampRadius, IM_COL32(lit.r, lit.g, lit.b, lit.a));
        drawList->AddCircle(centre, kLampRadius, IM_COL32(0, 0, 0, 255), 0, 1.0f);
        x += 2.0f * kLampRadius;
    }
    if (!item.after.empty()) {
        x += 2.0f * space;
        drawList->AddText(ImVec2(x, y), colour, item.after.c_str());
        x += textWidth(item.after);
    }
    // The window test comes with the rectangle so that an entry covered by another window does not
    // count as hovered.
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImVec2(left, y), ImVec2(x, y + lineHeight));
}

// The strip's height follows its lines, worked out before the bar is placed, so the space it takes
// from the picture is right in the same frame.
void StatusStrip::draw(const UiStatusSnapshot& shown) {
    const std::vector<Item> entries = items(shown);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 padding(style.WindowPadding.x, style.FramePadding.y);
    // Room for a separator one pixel wide with the item spacing on both sides.
    const float gap = 2.0f * style.ItemSpacing.x + 1.0f;
    // Stays positive even when the viewport is narrower than its padding.
    const float available = std::max(1.0f, viewport->Size.x - 2.0f * padding.x);
    std::vector<float> widths;
    for (const Item& item : entries) widths.push_back(itemWidth(item));
    const std::vector<int> lines = linesOf(widths, available, gap);
    const int lineCount = lines.empty() ? 1 : lines.back() + 1;
    const float lineHeight = ImGui::GetFontSize();
    const float lineStep = lineHeight + style.ItemSpacing.y;
    // The last line needs no spacing below it. With padding 3, font size 13 and spacing 4, two
    // lines take 6 + 34 - 4 = 36.
    const float height = 2.0f * padding.y + float(lineCount) * lineStep - style.ItemSpacing.y;

    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
    // The window takes these values when it begins, so they are pushed before it and popped right
    // after, which keeps them away from the tooltips.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_MenuBarBg]);
    const bool open = ImGui::BeginViewportSideBar(kWindowName, viewport, ImGuiDir_Down, height, kFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (open) {
        const ImVec2 origin = ImGui::GetWindowPos();
        const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
        float x = origin.x + padding.x;
        for (size_t i = 0; i < entries.size(); ++i) {
            const float y = origin.y + padding.y + float(lines[i]) * lineStep;
            // The first entry of a line starts at the left padding; any other gets a separator in
            // the middle of the gap before it.
            if (i == 0 || lines[i] != lines[i - 1]) {
                x = origin.x + padding.x;
            } else {
                const float middle = x + gap * 0.5f;
                ImGui::GetWindowDrawList()->AddLine(ImVec2(middle, y), ImVec2(middle, y + lineHeight), separator);
                x += gap;
            }
            // Moves an alert to the right edge, but never back over the entry before it.
            if (entries[i].alert) x = std::max(x, origin.x + padding.x + available - widths[i]);
            // The call to drawItem must stay first in the condition, or an entry without a tooltip
            // would not be drawn.
            if (drawItem(entries[i], x, y) && !entries[i].tooltip.empty()) {
                // The path goes in as an argument, so a percent sign in a file name is not read as
                // a format.
                ImGui::SetTooltip("%s", entries[i].tooltip.c_str());
            }
            x += widths[i];
        }
    }
    // ImGui wants End for every begun window, also when open is false.
    ImGui::End();
}
