#pragma once

#include <string>

class IHasIDE64Storage;
class MediaManager;

// The user's requests for the IDE64 cartridge's images: false while no IDE64 cartridge is plugged
// in, and every refusal reported through the manager for the menu. A unit is one of the holders of
// image files (ImageHolders): a file another holder has is refused, naming that holder.
class Ide64Images {
public:
    explicit Ide64Images(MediaManager& media);

    bool ide64LoadImage(unsigned unit, const std::string& path, bool readOnly);
    bool ide64CreateImage(unsigned unit, const std::string& path, unsigned sectors);
    bool ide64SaveImage(unsigned unit);
    bool ide64EjectImage(unsigned unit);

private:
    static constexpr const char* kNoCartridge = "No IDE64 cartridge is plugged in";

    IHasIDE64Storage* ide64Storage() const;
    bool ide64Outcome(bool done, unsigned unit, const std::string& operation);
    // Reports "Error: IDE64 unit <unit>: <operation> failed: <why> (<path>)"; false.
    bool refused(unsigned unit, const std::string& operation, const std::string& why, const std::string& path);
    // True, with the report, when the path names something other than a file.
    bool refusedPath(unsigned unit, const std::string& operation, const std::string& path);

    MediaManager& media_;
};
