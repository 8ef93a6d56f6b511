// The IDE64 cartridge's disk images, as the user loads, creates, saves and ejects them.

#include "machine/Ide64Images.h"

#include <string>

#include "cartridge/Cartridge.h"
#include "cartridge/IHasIDE64Storage.h"
#include "diagnostics/RegularFile.h"
#include "machine/ImageHolders.h"
#include "machine/MediaManager.h"

Ide64Images::Ide64Images(MediaManager& media) : media_(media) {}

IHasIDE64Storage* Ide64Images::ide64Storage() const {
    Cartridge* cartridge = media_.cartridgeInSlot();
    if (!media_.cartridgeAttached || cartridge == nullptr) return nullptr;
    return dynamic_cast<IHasIDE64Storage*>(cartridge->mapper.get());
}

// One line on standard error per refused IDE64 request; the storage itself only answers yes or no.
bool Ide64Images::ide64Outcome(bool done, unsigned unit, const std::string& operation) {
    if (!done) {
        media_.report("Error: IDE64 unit " + std::to_string(unit) + ": " + operation + " failed" +
                      (ide64Storage() == nullptr ? ": " + std::string(kNoCartridge) : ""));
    }
    return done;
}

bool Ide64Images::refused(unsigned unit, const std::string& operation, const std::string& why, const std::string& path) {
    media_.report("Error: IDE64 unit " + std::to_string(unit) + ": " + operation + " failed: " + why + " (" + path + ")");
    return false;
}

bool Ide64Images::refusedPath(unsigned unit, const std::string& operation, const std::string& path) {
    const std::string refusal = RegularFile::refusal("IDE64 image", path);
    if (!refusal.empty()) media_.report("Error: IDE64 unit " + std::to_string(unit) + ": " + operation + " failed: " + refusal);
    return !refusal.empty();
}

// A refused image says why, in one line naming the unit and the file; the slot keeps what it had. A
// file another holder (a drive, the other unit) has is refused, naming it: the unit writes every
// sector through to its file, which the other holder's copy would then write over, or the other
// way round.
bool Ide64Images::ide64LoadImage(unsigned unit, const std::string& path, bool readOnly) {
    media_.lastMessage.clear();
    const std::string operation = readOnly ? "load read-only" : "load";
    if (refusedPath(unit, operation, path)) return false;
    IHasIDE64Storage* storage = ide64Storage();
    if (storage == nullptr) return refused(unit, operation, kNoCartridge, path);
    if (!media_.holders.fileIsFree(ImageHolders::ide64Unit(unit), path)) return false;
    if (storage->attachImage(static_cast<int>(unit), path, readOnly)) return true;
    return refused(unit, operation, storage->attachRefusal(static_cast<int>(unit)), path);
}

// A blank image over a file another holder has would take that holder's file from under it.
bool Ide64Images::ide64CreateImage(unsigned unit, const std::string& path, unsigned sectors) {
    media_.lastMessage.clear();
    if (refusedPath(unit, "create", path)) return false;
    IHasIDE64Storage* storage = ide64Storage();
    if (storage == nullptr) return refused(unit, "create", kNoCartridge, path);
    if (!media_.holders.fileIsFree(ImageHolders::ide64Unit(unit), path)) return false;
    if (storage->createImage(static_cast<int>(unit), path, sectors)) return true;
    return refused(unit, "create", storage->createRefusal(static_cast<int>(unit)), path);
}

bool Ide64Images::ide64SaveImage(unsigned unit) {
    media_.lastMessage.clear();
    IHasIDE64Storage* storage = ide64Storage();
    return ide64Outcome(storage != nullptr && storage->flush(static_cast<int>(unit)), unit, "save");
}

bool Ide64Images::ide64EjectImage(unsigned unit) {
    media_.lastMessage.clear();
    IHasIDE64Storage* storage = ide64Storage();
    return ide64Outcome(storage != nullptr && storage->eject(static_cast<int>(unit)), unit, "eject");
}
