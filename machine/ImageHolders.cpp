// Who holds which image file, asked by every door before a file goes into a holder.

#include "machine/ImageHolders.h"

#include "cartridge/Cartridge.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasIDE64Storage.h"
#include "iec/Drive.h"
#include "machine/MediaManager.h"

// The cartridge case leaves the switch for the return below it, so the port's number, always 0 in
// the list, never shows in a message.
std::string ImageHolders::Holder::name() const {
    switch (kind) {
    case Kind::Drive: return "drive " + std::to_string(number);
    case Kind::Ide64Unit: return "IDE64 unit " + std::to_string(number);
    case Kind::Cartridge: break;
    }
    return "the cartridge port";
}

std::string ImageHolders::Holder::title() const {
    switch (kind) {
    case Kind::Drive: return "Drive " + std::to_string(number);
    case Kind::Ide64Unit: return name();
    case Kind::Cartridge: break;
    }
    return "Cartridge port";
}

ImageHolders::ImageHolders(MediaManager& media) : media_(media) {}

// The list is rebuilt from the live slots on each call, so no insert or eject has to keep a record
// in step. Drives come first, then the cartridge's files, then the IDE64 units.
std::vector<ImageHolders::Held> ImageHolders::heldFiles() const {
    std::vector<Held> held;
    for (int device = MediaManager::kFirstDiskDevice; media_.drives != nullptr && device <= MediaManager::kLastDiskDevice;
         ++device) {
        const Drive* slot = (*media_.drives)[size_t(device)].get();
        if (slot != nullptr && slot->hasDisk()) held.push_back({drive(device), slot->diskFileSeen, slot->mountedImagePath()});
    }
    // The flag decides, not the object: after a detach the slot can still have a Cartridge in it,
    // which then holds no file.
    Cartridge* cartridge = media_.cartridgeAttached ? media_.cartridgeInSlot() : nullptr;
    if (cartridge == nullptr) return held;
    const Holder port{Kind::Cartridge, 0};
    if (!media_.cartridgePath.empty()) held.push_back({port, FileIdentity(), media_.cartridgePath});
    CartridgeMapper* mapper = cartridge->mapper.get();
    // The port can have two entries, its image and the file it saves to, both under one holder.
    if (mapper != nullptr && mapper->hasPersistentData() && !cartridge->persistencePath.empty())
        held.push_back({port, FileIdentity(), cartridge->persistencePath});
    if (auto* storage = dynamic_cast<IHasIDE64Storage*>(mapper)) {
        for (int unit = 0; unit < storage->deviceCount(); ++unit) {
            const FileIdentity seen = storage->imageFile(unit);
            // A unit's entry carries no path, so without an identity there would be nothing to
            // compare it by.
            if (storage->hasImage(unit) && seen.present()) held.push_back({ide64Unit(unsigned(unit)), seen, std::string()});
        }
    }
    return held;
}

// A present identity decides alone. The path is not tried as well, so another file now standing at
// a renamed image's old path does not count as held.
bool ImageHolders::names(const Held& held, const FileIdentity& file, const std::string& path) {
    if (held.seen.present()) return file.sameFileAs(held.seen);
    return FileIdentity::sameFile(held.path, path);
}

// The result points into `held`, so the caller's list must outlive it.
const ImageHolders::Held* ImageHolders::otherHolder(const std::vector<Held>& held, const Holder& asking,
                                                    const std::string& path) const {
    const FileIdentity file = FileIdentity::of(path);
    for (const Held& entry : held) {
        // The asking holder's own entries are passed over: drive 8 asking for the file it has
        // itself gets null here.
        if (!(entry.holder == asking) && names(entry, file, path)) return &entry;
    }
    return nullptr;
}

bool ImageHolders::holds(const Holder& holder, const std::string& path) const {
    const FileIdentity file = FileIdentity::of(path);
    for (const Held& entry : heldFiles()) {
        if (entry.holder == holder && names(entry, file, path)) return true;
    }
    return false;
}

// This only answers for the moment of the call and reserves nothing.
bool ImageHolders::fileIsFree(const Holder& asking, const std::string& path) {
    const std::vector<Held> held = heldFiles();
    const Held* other = otherHolder(held, asking, path);
    if (other == nullptr) return true;
    media_.report("Error: " + asking.title() + ": '" + path + "' is already in " + other->holder.name());
    return false;
}
