#pragma once

// Drives the menu overlay the way a user does, with the pointer alone: finds a menu item, a button
// or a row by hovering over its window (found by OverlayWindows) until Dear ImGui reports that item
// as hovered, then clicks.
// HeadlessOverlay runs the overlay in a Dear ImGui context without a window; the window tests drive
// the real one through SDL the same way (tests/frontend/MenuWindowTest.cpp).

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "tests/frontend/OverlayWindows.h"

class OverlayDriver {
public:
    virtual ~OverlayDriver() = default;

    // One frame of the overlay with the pointer where it was last put.
    virtual void frame() = 0;
    virtual void moveTo(float x, float y) = 0;
    // A press of the left button that is released in the frame after it.
    virtual void click() = 0;

    // Sweeps the pointer across `w` (downwards, or along the menu bar) until `id` is hovered. The
    // window is looked up again every frame by `find`, since hovering can open and close menus.
    bool hover(const std::function<ImGuiWindow*()>& find, ImGuiID id, bool alongBar = false) {
        for (int step = 0; step < 400; ++step) {
            ImGuiWindow* w = find();
            if (w == nullptr) {
                frame();
                continue;
            }
            const ImRect r = w->Rect();
            const float x = alongBar ? r.Min.x + 2.0f + float(step) * 4.0f : r.Min.x + 12.0f;
            const float y = alongBar ? (r.Min.y + r.Max.y) * 0.5f : r.Min.y + 2.0f + float(step) * 3.0f;
            if (x > r.Max.x || y > r.Max.y) return false;
            moveTo(x, y);
            frame();
            if (OverlayWindows::gui().HoveredId == id || OverlayWindows::gui().HoveredIdPreviousFrame == id) {
                lastHoverDisabled = OverlayWindows::gui().HoveredIdDisabled;
                lastHoverX = x;
                lastHoverY = y;
                return true;
            }
        }
        return false;
    }

    // Whether the entry of the innermost open menu carries a tick. The tick is the only untextured
    // shape inside an entry's row that is not hovered, so the pointer leaves the menus first.
    bool ticked(const char* label) {
        ImGuiWindow* menu = OverlayWindows::topPopup();
        if (menu == nullptr || !hoverEntry(label)) return false;
        const std::string name = menu->Name;
        // The entry's hover area begins half an item spacing above its row: find it to the pixel.
        const ImGuiID id = OverlayWindows::gui().HoveredId;
        float y = lastHoverY;
        for (int i = 0; i < 4; ++i) {
            moveTo(lastHoverX, y - 1.0f);
            frame();
            if (OverlayWindows::gui().HoveredId != id) break;
            y -= 1.0f;
        }
        const float top = y + ImGui::GetStyle().ItemSpacing.y * 0.5f, bottom = top + ImGui::GetFontSize();
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        moveTo(display.x - 2.0f, display.y - 2.0f);
        frame();
        ImGuiWindow* w = OverlayWindows::window(name);
        if (w == nullptr || !w->Active) return false;
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            const bool untextured = v.uv.x == white.x && v.uv.y == white.y;
            const bool inside = v.pos.x > w->Pos.x + 4.0f && v.pos.x < w->Pos.x + w->Size.x - 4.0f;
            if (untextured && inside && v.pos.y >= top && v.pos.y <= bottom) return true;
        }
        return false;
    }

    // Opens a top-level menu by clicking its title in the menu bar.
    bool openMenu(const char* title) {
        const ImGuiID id = OverlayWindows::menuBarId(title);
        if (!hover([] { return OverlayWindows::window("##MainMenuBar"); }, id, true)) return false;
        if (OverlayWindows::topPopup() == nullptr) {
            click();
        }
        return OverlayWindows::topPopup() != nullptr;
    }

    // Hovers an entry of the innermost open menu; submenus open by hovering.
    bool hoverEntry(const char* label) {
        ImGuiWindow* menu = OverlayWindows::topPopup();
        if (menu == nullptr) return false;
        const ImGuiID id = OverlayWindows::idIn(menu, label);
        const std::string name = menu->Name;
        return hover([name] { return OverlayWindows::window(name); }, id);
    }

    // Walks a menu path ("File", "Disk", "Drive 8", "Create Blank Disk", "D64") and clicks the last
    // entry. False when an entry is missing; `lastHoverDisabled` tells whether the last was disabled.
    bool choose(const std::vector<const char*>& path) {
        if (path.empty() || !openMenu(path.front())) return false;
        for (size_t i = 1; i < path.size(); ++i) {
            if (!hoverEntry(path[i])) return false;
            if (i + 1 == path.size()) {
                click();
                frame();
            } else {
                frame();
            }
        }
        return true;
    }

    // Closes every menu by clicking an empty spot of the picture.
    void closeMenus(float x, float y) {
        moveTo(x, y);
        frame();
        click();
        frame();
    }

    // Hovers a button of a window (looked up by name each frame).
    bool hoverButton(const std::string& windowName, const char* label) {
        ImGuiWindow* w = OverlayWindows::window(windowName);
        if (w == nullptr) return false;
        const ImGuiID id = OverlayWindows::idIn(w, label);
        return hoverWide([windowName] { return OverlayWindows::window(windowName); }, id);
    }

    // Hovers a file row of the browser window `title`, in its list (the window's child); rows count
    // from 0 after "..".
    bool hoverRow(const std::string& title, int row, const char* label) {
        return hoverInList(title, [&](ImGuiWindow* list) { return OverlayWindows::rowId(list, row, label); });
    }
    // Hovers the browser's "..", the row that goes up a folder.
    bool hoverUpRow(const std::string& title) {
        return hoverInList(title, [](ImGuiWindow* list) { return OverlayWindows::idIn(list, ".."); });
    }

    // Like hover, but sweeps rows and columns (buttons stand side by side).
    bool hoverWide(const std::function<ImGuiWindow*()>& find, ImGuiID id) {
        for (float x = 12.0f; x < 600.0f; x += 30.0f) {
            for (int step = 0; step < 300; ++step) {
                ImGuiWindow* w = find();
                if (w == nullptr) return false;
                const ImRect r = w->Rect();
                const float px = r.Min.x + x, py = r.Min.y + 2.0f + float(step) * 4.0f;
                if (px > r.Max.x) return false;
                if (py > r.Max.y) break;
                moveTo(px, py);
                frame();
                if (OverlayWindows::gui().HoveredId == id) {
                    lastHoverDisabled = OverlayWindows::gui().HoveredIdDisabled;
                    return true;
                }
            }
        }
        return false;
    }

    bool lastHoverDisabled = false;
    float lastHoverX = 0.0f;
    float lastHoverY = 0.0f;

private:
    // Hovers the item `idOf` names in the list of the browser window `title`.
    bool hoverInList(const std::string& title, const std::function<ImGuiID(ImGuiWindow*)>& idOf) {
        auto list = [title] { return OverlayWindows::childOf(OverlayWindows::window(title)); };
        return list() != nullptr && hover(list, idOf(list()));
    }
};

// The overlay in a Dear ImGui context of its own, without SDL: frames are made by hand.
class HeadlessOverlay : public OverlayDriver {
public:
    HeadlessOverlay(EmulatorUI& overlay, float width = 768.0f, float height = 528.0f) : ui(overlay) {
        previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 50.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        frame();
    }
    ~HeadlessOverlay() override {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }

    void frame() override {
        ImGui::NewFrame();
        ui.draw();
        ImGui::Render();
    }
    void moveTo(float x, float y) override { ImGui::GetIO().MousePos = ImVec2(x, y); }
    void click() override {
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
    }
    void doubleClick() {
        click();
        click();
    }
    // A key press of one frame (the key's slot is the key's own number).
    void press(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[key] = key;
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    }

    EmulatorUI& ui;
    ImGuiContext* context = nullptr;
    ImGuiContext* previous = nullptr;
};
