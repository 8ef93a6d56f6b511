/*
 * Turns list text into a map from name to note and holds that map against a run's results. Reading
 * a file only adds loading and an error text; the splitting is done by the parser. The comparison
 * then checks the map's names against the known ones and the run's names against the map.
 */
#include "conformance/NameList.h"

#include <set>

#include "conformance/TextFile.h"

std::optional<NameList> NameList::read(const std::string& path, std::string& error) {
    const std::optional<std::string> text = text_file::read(path);
    if (!text) {
        error = "cannot read '" + path + "'";
        return std::nullopt;
    }
    return parse(*text);
}

NameList NameList::parse(std::string_view text) {
    NameList list;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text_file::trimmed(text.substr(0, end));
        // The last line may have no newline; npos + 1 would wrap to 0 and the loop would never
        // end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        // Only the first ": " splits, so "demo : slow: very" gives the name "demo" and the note
        // "slow: very".
        const size_t colon = line.find(": ");
        std::string name(line.substr(0, colon));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const std::string note = colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 2));
        // A name listed twice keeps its last note.
        list.entries[name] = note;
    }
    return list;
}

std::string NameList::noteFor(const std::string& name) const {
    const auto found = entries.find(name);
    return found == entries.end() ? std::string() : found->second;
}

NameList::Difference NameList::compare(const std::vector<std::pair<std::string, bool>>& ran,
                                       const std::vector<std::string>& known) const {
    Difference difference;
    const std::set<std::string> knownNames(known.begin(), known.end());
    // A listed name that is known but was not run lands in none of the three groups.
    for (const auto& [name, note] : entries) {
        if (knownNames.count(name) == 0) difference.unknown.push_back(name);
    }
    for (const auto& [name, passed] : ran) {
        if (passed && !contains(name)) difference.newPasses.push_back(name);
        if (!passed && contains(name)) difference.notPassing.push_back(name);
    }
    return difference;
}
