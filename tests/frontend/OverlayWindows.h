#pragma once

// Finds what the menu overlay drew in Dear ImGui's state: its windows, the innermost open menu, the
// ids Dear ImGui derives for items from their labels, and the text a window drew, read back from its
// glyphs. The drivers (OverlayDriver) move the pointer by these; the tests read the overlay's state
// through them.

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

class OverlayWindows {
public:
    static ImGuiContext& gui() { return *ImGui::GetCurrentContext(); }

    static ImGuiWindow* window(const std::string& name) { return ImGui::FindWindowByName(name.c_str()); }
    // The window was drawn in the last frame.
    static bool shown(const std::string& name) {
        ImGuiWindow* w = window(name);
        return w != nullptr && w->Active;
    }

    // The innermost open menu (the last popup Dear ImGui opened).
    static ImGuiWindow* topPopup() {
        ImGuiContext& g = gui();
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }

    // A visible window, not a child, whose name starts with `prefix`.
    static ImGuiWindow* windowStartingWith(const std::string& prefix) {
        for (ImGuiWindow* w : gui().Windows) {
            if (w->Active && !(w->Flags & ImGuiWindowFlags_ChildWindow) && std::string(w->Name).rfind(prefix, 0) == 0)
                return w;
        }
        return nullptr;
    }

    static ImGuiWindow* childOf(ImGuiWindow* parent) {
        for (ImGuiWindow* w : gui().Windows) {
            if (w->ParentWindow == parent && (w->Flags & ImGuiWindowFlags_ChildWindow)) return w;
        }
        return nullptr;
    }

    // Item ids as Dear ImGui derives them from a label inside a window.
    static ImGuiID idIn(ImGuiWindow* w, const char* label) { return ImHashStr(label, 0, w->ID); }
    static ImGuiID menuBarId(const char* label) {
        ImGuiWindow* bar = window("##MainMenuBar");
        return bar ? ImHashStr(label, 0, ImHashStr("##menubar", 0, bar->ID)) : 0;
    }
    static ImGuiID rowId(ImGuiWindow* list, int row, const char* label) {
        return ImHashStr(label, 0, ImHashData(&row, sizeof row, list->ID));
    }

    // The text drawn in a window in its last frame, read back from its glyphs: lines in drawing order,
    // a space wherever the pen moved on by more than half a space.
    static std::string drawnText(const std::string& name) {
        ImGuiWindow* w = window(name);
        if (w == nullptr || !w->Active) return {};
        const ImFont* font = w->DrawList->_Data->Font;
        const float scale = w->DrawList->_Data->FontSize / font->FontSize;
        const float space = font->GetCharAdvance(' ') * scale;
        const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
        std::string text;
        float lineTop = -1.0f, penX = 0.0f;
        for (int i = 0; i + 3 < v.Size; ++i) {
            for (const ImFontGlyph& g : font->Glyphs) {
                // A glyph is a quad whose first and third corners carry the glyph's texture corners.
                if (!g.Visible || v[i].uv.x != g.U0 || v[i].uv.y != g.V0 || v[i + 2].uv.x != g.U1 ||
                    v[i + 2].uv.y != g.V1)
                    continue;
                const float left = v[i].pos.x - g.X0 * scale, top = v[i].pos.y - g.Y0 * scale;
                if (lineTop >= 0.0f && top > lineTop + 1.0f) {
                    text += '\n';
                } else if (lineTop >= 0.0f && left > penX + space * 0.5f) {
                    text += ' ';
                }
                text += char(g.Codepoint);
                lineTop = top;
                penX = left + g.AdvanceX * scale;
                i += 3;
                break;
            }
        }
        return text;
    }
};
