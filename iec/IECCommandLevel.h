#pragma once

#include <cstdint>
#include <vector>

class IECBUS;
class IECDeviceTable;
class Peripheral;

enum class IECBusState : uint32_t { IDLE = 0, ATTENTION = 1, TALK = 2, LISTEN = 3, UNLISTEN = 4, UNTALK = 5 };

// The command level CIA2's decoder drives when the kernal's serial routines are trapped: LISTEN,
// TALK, the secondary address and their ends go to the devices as calls, not as bits on the lines.
// Every command does nothing while romControlledProtocol is set (the drives' own ROMs answer then).
class IECCommandLevel {
public:
    // The bus whose devices the commands reach; set once by the bus.
    void wire(IECBUS* owner, const IECDeviceTable* table) {
        bus = owner;
        devices = table;
    }
    void reset();
    // A device leaving the bus stops talking and listening.
    void forget(const Peripheral* peripheral);

    void listen(uint8_t deviceNumber);
    void unlisten(uint8_t deviceNumber = 0);
    void talk(uint8_t deviceNumber);
    void untalk(uint8_t deviceNumber = 0);
    void sendSecondary(uint8_t deviceNumber, uint8_t secondary);

    // The command level by device numbers, as a saved state holds it. A load puts it back once the
    // devices are in again, since putting a disk in ends every talk and listen.
    struct Held {
        IECBusState state = IECBusState::IDLE;
        int32_t talker = -1;
        std::vector<int32_t> listeners;
    };
    Held held() const;
    // Numbers no device answers to are dropped.
    void putBack(const Held& held);

    IECBusState busState = IECBusState::IDLE;
    Peripheral* talker = nullptr;
    std::vector<Peripheral*> listeners;
    bool romControlledProtocol = false;

private:
    IECBUS* bus = nullptr;
    const IECDeviceTable* devices = nullptr;
};
