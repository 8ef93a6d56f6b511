#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/FileIdentity.h"

// Hard-disk image slots of a cartridge, for the menu and the media manager. A unit outside the
// cartridge's slots gives false, 0 or "Invalid". The answers are plain results: the caller decides
// what to tell the user.
class IHasIDE64Storage {
public:
    virtual ~IHasIDE64Storage() = default;
    virtual int deviceCount() const = 0;
    virtual std::string deviceName(int unit) const = 0;
    virtual bool hasImage(int unit) const = 0;
    virtual bool isReadOnly(int unit) const = 0;
    virtual bool isDirty(int unit) const = 0;
    virtual uint32_t sectorCount(int unit) const = 0;
    // The file the unit's image was read from or last saved to, as it was then; absent for an image
    // with no file.
    virtual FileIdentity imageFile(int unit) const = 0;
    virtual bool attachImage(int unit, const std::string& path, bool readOnly) = 0;
    // Why the last attachImage of the unit refused its file, one sentence without the file's name.
    virtual std::string attachRefusal(int unit) const = 0;
    // A blank image of `sectors` saved to `path`; false, with the reason in createRefusal, when the
    // size is refused or the file cannot be written (the unit keeps what it had).
    virtual bool createImage(int unit, const std::string& path, uint32_t sectors) = 0;
    // Why the last createImage of the unit failed, one sentence without the file's name.
    virtual std::string createRefusal(int unit) const = 0;
    virtual bool flush(int unit) = 0;
    virtual bool eject(int unit) = 0;
};
