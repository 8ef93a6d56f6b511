#pragma once

#include <string>
#include <string_view>

// Every refusal the user sees is one line opening with "Error: ". A reason passed on inside another
// refusal's line loses its own opening, so the line carries it once.
namespace RefusalText {

inline constexpr std::string_view kOpening = "Error: ";

inline std::string reasonOf(std::string_view line) {
    if (line.starts_with(kOpening)) line.remove_prefix(kOpening.size());
    return std::string(line);
}

}  // namespace RefusalText
