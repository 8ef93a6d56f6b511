/*
 * Turns the text of the picture list into runs ready for the runner. Each line is split at its
 * commas, checked as a whole and filled into a PictureRun; RunList then derives the settings from
 * the options and places the cartridge and disk. One malformed line ends the parse with its number
 * in the error and no runs at all.
 */
#include "conformance/ScreenshotList.h"

#include <algorithm>
#include <charconv>

#include "conformance/TextFile.h"

namespace {

using text_file::fields;

template <typename Number>
bool readNumber(std::string_view text, Number& value) {
    // from_chars stops at the first character it cannot use, so the end check refuses "12x", and
    // the status check refuses a number too large for the type.
    const auto [rest, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && status == std::errc{} && rest == text.data() + text.size();
}

}  // namespace

std::optional<std::vector<PictureRun>> ScreenshotList::parse(std::string_view text, std::string& error) {
    std::vector<PictureRun> runs;
    size_t lineNumber = 0;
    bool headerSeen = false;
    while (!text.empty()) {
        const std::string_view line = text_file::takeLine(text);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        // The header is looked for just once, in the first line that is neither blank nor a
        // comment.
        if (!headerSeen) {
            headerSeen = true;
            if (line.starts_with("path,")) continue;
        }
        const std::vector<std::string_view> parts = fields(line);
        PictureRun picture;
        const bool wellFormed = parts.size() == 6 && !parts[0].empty() && readNumber(parts[1], picture.run.budget) &&
                                !parts[3].empty() && readNumber(parts[4], picture.referenceX) &&
                                readNumber(parts[5], picture.referenceY) && picture.referenceX >= 0 &&
                                picture.referenceY >= 0 && picture.referenceX < kLargestCorner &&
                                picture.referenceY < kLargestCorner;
        if (!wellFormed) {
            error = "line " + std::to_string(lineNumber) +
                    ": expected path,cycles,options,reference,reference_x,reference_y";
            return std::nullopt;
        }
        picture.run.path = std::string(parts[0]);
        picture.run.options = std::string(parts[2]);
        // A comma would split the field, so the list writes "a;b", while settingsFor() wants
        // "a,b". The copy is changed, and the run's name keeps the ';'.
        std::string commaSeparated = picture.run.options;
        std::replace(commaSeparated.begin(), commaSeparated.end(), ';', ',');
        picture.run.settings = RunList::settingsFor(commaSeparated);
        RunList::placeMedia(picture.run.path, picture.run.settings);
        picture.reference = std::string(parts[3]);
        runs.push_back(std::move(picture));
    }
    return runs;
}
