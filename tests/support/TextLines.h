#pragma once

// Line-by-line checks of the monitor's report texts.

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool hasLine(const std::string& text, const std::string& line) {
    for (const auto& l : textLines(text)) {
        if (l == line) return true;
    }
    return false;
}

// A line that begins with the prefix.
inline bool hasLineStarting(const std::string& text, const std::string& prefix) {
    for (const auto& l : textLines(text)) {
        if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
}
