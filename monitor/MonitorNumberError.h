#pragma once

#include <stdexcept>
#include <string>

// A word the monitor cannot read as the number it asks for. The message names the word and says
// why ("'12G' is not a number", "'99999999999' is too large"), so that a command can print it.
class MonitorNumberError : public std::invalid_argument {
public:
    MonitorNumberError(const std::string& word, const std::string& why)
        : std::invalid_argument("'" + word + "' " + why), word_(word) {}

    const std::string& word() const { return word_; }

private:
    std::string word_;
};
