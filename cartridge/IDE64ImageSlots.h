#pragma once

#include <cstdint>
#include <string>

#include "cartridge/IDE64ImageDevice.h"
#include "cartridge/IHasIDE64Storage.h"

// The IDE64's two hard-disk image slots as the menu and the media manager reach them; the
// cartridge's ATA controller drives the same two devices.
class IDE64ImageSlots : public IHasIDE64Storage {
public:
    int deviceCount() const override { return 2; }
    std::string deviceName(int unit) const override;
    bool hasImage(int unit) const override;
    bool isReadOnly(int unit) const override;
    bool isDirty(int unit) const override;
    uint32_t sectorCount(int unit) const override;
    FileIdentity imageFile(int unit) const override;
    bool attachImage(int unit, const std::string& path, bool readOnly) override;
    std::string attachRefusal(int unit) const override;
    bool createImage(int unit, const std::string& path, uint32_t sectors) override;
    std::string createRefusal(int unit) const override;
    bool flush(int unit) override;
    bool eject(int unit) override;

protected:
    IDE64ImageDevice* device(int unit);
    const IDE64ImageDevice* device(int unit) const;

    IDE64ImageDevice device0;
    IDE64ImageDevice device1;

private:
    std::string createRefusal_[2];
};
