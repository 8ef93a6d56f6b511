#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A list of run names, one a line, each optionally followed by ": " and a note (the reason a program
// needs the original ROMs, say). Blank lines and lines starting with '#' are ignored.
class NameList {
public:
    static std::optional<NameList> read(const std::string& path, std::string& error);
    static NameList parse(std::string_view text);

    bool contains(const std::string& name) const { return entries.count(name) != 0; }
    // The note after the name, or an empty text.
    std::string noteFor(const std::string& name) const;
    const std::map<std::string, std::string>& all() const { return entries; }

    // An expect list held against a run's results: listed runs that were run and did not pass, listed
    // names the program list does not have, and passes the list does not hold yet.
    struct Difference {
        std::vector<std::string> notPassing;
        std::vector<std::string> unknown;
        std::vector<std::string> newPasses;
        bool failed() const { return !notPassing.empty() || !unknown.empty(); }
    };
    // `ran` holds each run's name with whether it passed; `known` every name of the program list.
    Difference compare(const std::vector<std::pair<std::string, bool>>& ran,
                       const std::vector<std::string>& known) const;

private:
    std::map<std::string, std::string> entries;
};
