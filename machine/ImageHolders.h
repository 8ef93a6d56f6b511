#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/FileIdentity.h"

class MediaManager;

// One holder per image file. Drives 8 to 11 and the IDE64 cartridge's two units each keep their
// image in memory (a drive writes its whole copy back, a unit writes every sector through), and the
// cartridge in the port writes its flash or clock to its files: two holders of one file would write
// over each other. Every door that puts a file into a holder, or makes a blank image at a path, asks
// here first. A file is known by its identity as its holder took it when it read or last saved the
// file, so every spelling of its path names it (relative, absolute, dots, symbolic and hard links)
// and a held file renamed away is still held; the cartridge, which keeps no identity, holds its
// files by the paths it has.
class ImageHolders {
public:
    enum class Kind : uint8_t { Drive, Ide64Unit, Cartridge };
    // A holder: drive 8 to 11, IDE64 unit 0 or 1, or the cartridge (number unused).
    struct Holder {
        Kind kind;
        int number;

        bool operator==(const Holder&) const = default;
        // "drive 8", "IDE64 unit 0", "the cartridge port".
        std::string name() const;
        // The same at the head of a line: "Drive 8", "IDE64 unit 0", "Cartridge port".
        std::string title() const;
    };
    static Holder drive(int device) { return {Kind::Drive, device}; }
    static Holder ide64Unit(unsigned unit) { return {Kind::Ide64Unit, static_cast<int>(unit)}; }

    explicit ImageHolders(MediaManager& media);

    // Whether `holder` itself holds the file at `path`.
    bool holds(const Holder& holder, const std::string& path) const;
    // False, with the refusal reported in one line naming the holder ("Error: Drive 9: '<path>' is
    // already in drive 8"), when a holder other than `asking` holds the file at `path`.
    bool fileIsFree(const Holder& asking, const std::string& path);

private:
    struct Held {
        Holder holder;
        FileIdentity seen;  // absent: compared by `path`
        std::string path;
    };
    std::vector<Held> heldFiles() const;
    static bool names(const Held& held, const FileIdentity& file, const std::string& path);
    // The holder other than `asking` of the file at `path`; null when none holds it.
    const Held* otherHolder(const std::vector<Held>& held, const Holder& asking, const std::string& path) const;

    MediaManager& media_;
};
