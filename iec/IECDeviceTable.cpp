/*
 * Keeps two views of the attached devices in step, a map for lookup by number and a vector sorted
 * by number, so add and remove change both.
 */
#include "iec/IECDeviceTable.h"

#include <algorithm>

#include "iec/Peripheral.h"

IECDevice* IECDeviceTable::add(int number, Peripheral* peripheral) {
    if (peripheral == nullptr || numbered.count(number) != 0) return nullptr;
    numbered[number] = peripheral;
    IECDevice entry;
    entry.number = number;
    entry.device = peripheral;
    entry.drive = peripheral->asDrive();
    // Finds the first higher number: with 8 and 10 attached, 9 goes in before 10.
    const auto at = std::find_if(attached.begin(), attached.end(),
                                 [number](const IECDevice& other) { return other.number > number; });
    // The pointer holds only until the next add or remove, which may move the entries.
    return &*attached.insert(at, entry);
}

Peripheral* IECDeviceTable::remove(int number) {
    const auto it = numbered.find(number);
    if (it == numbered.end()) return nullptr;
    Peripheral* peripheral = it->second;
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [peripheral](const IECDevice& entry) { return entry.device == peripheral; }),
                   attached.end());
    numbered.erase(it);
    return peripheral;
}
