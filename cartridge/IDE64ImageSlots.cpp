/*
 * Turns unit numbers into the two image devices and passes each request on to the one chosen.
 * Every query and action goes through device(), whose null result for a unit other than 0 or 1
 * becomes false, zero, an absent file or a refusal text. Reasons for a failed attach stay in the
 * device, while those for a failed create are kept here per unit.
 */
#include "cartridge/IDE64ImageSlots.h"

IDE64ImageDevice* IDE64ImageSlots::device(int unit) {
    return unit == 0 ? &device0 : unit == 1 ? &device1 : nullptr;
}

const IDE64ImageDevice* IDE64ImageSlots::device(int unit) const {
    return unit == 0 ? &device0 : unit == 1 ? &device1 : nullptr;
}

std::string IDE64ImageSlots::deviceName(int unit) const {
    return unit == 0 ? "Device 0" : unit == 1 ? "Device 1" : "Invalid";
}

bool IDE64ImageSlots::hasImage(int unit) const { return device(unit) != nullptr && device(unit)->isValid(); }

bool IDE64ImageSlots::isReadOnly(int unit) const { return device(unit) != nullptr && device(unit)->isReadOnly(); }

bool IDE64ImageSlots::isDirty(int unit) const { return device(unit) != nullptr && device(unit)->isDirty(); }

uint32_t IDE64ImageSlots::sectorCount(int unit) const { return device(unit) ? device(unit)->sectorCount() : 0; }

FileIdentity IDE64ImageSlots::imageFile(int unit) const { return device(unit) ? device(unit)->fileSeen() : FileIdentity(); }

bool IDE64ImageSlots::attachImage(int unit, const std::string& path, bool readOnly) {
    IDE64ImageDevice* target = device(unit);
    return target != nullptr && target->loadFromFile(path, readOnly);
}

std::string IDE64ImageSlots::attachRefusal(int unit) const {
    return device(unit) != nullptr ? device(unit)->error() : "The cartridge has no unit " + std::to_string(unit);
}

bool IDE64ImageSlots::createImage(int unit, const std::string& path, uint32_t sectors) {
    IDE64ImageDevice* target = device(unit);
    if (target == nullptr) return false;
    // The null check above holds the unit to 0 or 1, the bounds of this array. The reference lets
    // saveToFile write its reason straight into the slot's entry.
    std::string& why = createRefusal_[unit];
    why.clear();
    // A refused size (none, or above the cap) keeps the slot's image; a blank whose file cannot be
    // written stays in the slot, unsaved.
    if (!target->createBlank(sectors, 0)) {
        why = "An image has 1 to " + std::to_string(IDE64ImageDevice::kMaxSectors) + " sectors, not " + std::to_string(sectors);
        return false;
    }
    return target->saveToFile(path, why);
}

std::string IDE64ImageSlots::createRefusal(int unit) const {
    return device(unit) != nullptr ? createRefusal_[unit] : "The cartridge has no unit " + std::to_string(unit);
}

bool IDE64ImageSlots::flush(int unit) {
    IDE64ImageDevice* target = device(unit);
    return target != nullptr && target->flush();
}

// Flushing comes first because clear drops the bytes: a dirty image that cannot be saved, such as
// a blank without a file, stays in the slot and the eject fails. An empty slot ejects
// successfully.
bool IDE64ImageSlots::eject(int unit) {
    IDE64ImageDevice* target = device(unit);
    if (target == nullptr || !target->flush()) return false;
    target->clear();
    return true;
}
