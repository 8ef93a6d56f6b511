#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class Drive;
class Peripheral;

// One device on the serial bus: its number, its pulls as last reported and its drive clock.
struct IECDevice {
    int number = 0;
    Peripheral* device = nullptr;
    Drive* drive = nullptr;  // null for a device that is not a drive
    bool clkPull = false;
    bool dataPull = false;
    bool atnPull = false;
    // Drive clock against machine clock as whole millihertz: each machine cycle adds `driveRate`
    // and every `machineRate` taken out is one drive cycle, so the ratio holds exactly.
    // A drive brought up to a line change ahead of the count holds a negative accumulator.
    int64_t accumulator = 0;
    int64_t driveRate = 0;
    int64_t machineRate = 1;
};

// The devices attached to the serial bus, by number and in ascending order. The bus looks a device
// up on every change of its pulls, so the entries are a short vector searched in place.
class IECDeviceTable {
public:
    // Adds the device in ascending order; null when the number is taken or there is no device.
    IECDevice* add(int number, Peripheral* peripheral);
    // Takes the device of this number out; the device it held, or null.
    Peripheral* remove(int number);
    // The device of this number (negative: none).
    Peripheral* find(int32_t number) const {
        if (number < 0) return nullptr;
        const auto it = numbered.find(number);
        return it == numbered.end() ? nullptr : it->second;
    }
    IECDevice* entryOf(const Peripheral* peripheral) {
        if (peripheral == nullptr) return nullptr;
        for (IECDevice& entry : attached) {
            if (entry.device == peripheral) return &entry;
        }
        return nullptr;
    }
    const IECDevice* entryOf(const Peripheral* peripheral) const {
        return const_cast<IECDeviceTable*>(this)->entryOf(peripheral);
    }
    // The number of an attached device; -1 for none.
    int32_t numberOf(const Peripheral* peripheral) const {
        const IECDevice* entry = entryOf(peripheral);
        return entry != nullptr ? entry->number : -1;
    }
    // Whether an attached device pulls the line (false for a device that never reported it).
    bool pullsClk(const Peripheral* peripheral) const { return pulls(peripheral, &IECDevice::clkPull); }
    bool pullsData(const Peripheral* peripheral) const { return pulls(peripheral, &IECDevice::dataPull); }
    bool pullsAtn(const Peripheral* peripheral) const { return pulls(peripheral, &IECDevice::atnPull); }

    std::vector<IECDevice>& entries() { return attached; }
    const std::vector<IECDevice>& entries() const { return attached; }
    // The devices by number, as the reports list them.
    std::map<int, Peripheral*>::const_iterator begin() const { return numbered.begin(); }
    std::map<int, Peripheral*>::const_iterator end() const { return numbered.end(); }
    bool empty() const { return numbered.empty(); }
    size_t count(int number) const { return numbered.count(number); }

private:
    bool pulls(const Peripheral* peripheral, bool IECDevice::*line) const {
        const IECDevice* entry = entryOf(peripheral);
        return entry != nullptr && entry->*line;
    }

    std::map<int, Peripheral*> numbered;
    std::vector<IECDevice> attached;  // ascending device number
};
