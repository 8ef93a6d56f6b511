/*
 * Common parts for the mappers: saving and loading small register chunks, and the ways into a
 * freeze. A delayed freeze starts in awaitInterruptPushes(), which requests the NMI and arms a
 * countdown; countWriteCycle() runs it down and ends in switchToFreeze(), unless
 * dropPendingFreeze() cancels it. The cartridge's write watch is synced whenever the countdown is
 * armed, ends or is dropped.
 */
#include "cartridge/CartridgeMapper.h"

#include <algorithm>
#include <functional>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void CartridgeMapper::saveBankChunk(StateWriter& writer, uint8_t bank) const {
    saveChunk(writer, 1, [&] { writer.writeU8(bank); });
}

bool CartridgeMapper::loadBankChunk(const ChunkHeader& header, StateReader& reader, uint8_t& bank,
                                    uint8_t mask) const {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t value = 0;
        if (!reader.readU8(value)) return false;
        // A value with bits outside the mask is refused and `bank` keeps its old value: with mask
        // 0x3F, 0x45 fails because bit 6 is set.
        if ((value & ~mask) != 0) return reader.refuse("bank register", value);
        bank = value;
        return true;
    });
}

// Nothing but the order identifies a value, so loadFieldChunk() must be given the same fields in
// the same order and of the same type.
void CartridgeMapper::saveFieldChunk(StateWriter& writer, std::initializer_list<ChunkValue> values) const {
    saveChunk(writer, 1, [&] {
        for (const ChunkValue& value : values) {
            if (value.isFlag) {
                writer.writeBool(value.flag);
            } else {
                writer.writeU8(value.byte);
            }
        }
    });
}

bool CartridgeMapper::loadFieldChunk(const ChunkHeader& header, StateReader& reader,
                                     std::initializer_list<ChunkField> fields) const {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        // Everything is read before anything is stored, so a chunk that breaks off leaves the
        // mapper's fields untouched.
        std::vector<uint8_t> bytes(fields.size());
        size_t i = 0;
        for (const ChunkField& field : fields) {
            bool flag = false;
            const bool read = field.flag != nullptr ? reader.readBool(flag) : reader.readU8(bytes[i]);
            if (!read) return false;
            if (field.flag != nullptr) bytes[i] = flag ? 1 : 0;
            ++i;
        }
        i = 0;
        for (const ChunkField& field : fields) {
            if (field.flag != nullptr) {
                *field.flag = bytes[i] != 0;
            } else {
                *field.byte = bytes[i];
            }
            ++i;
        }
        return true;
    });
}

void CartridgeMapper::freezeInEightK(bool reapplyAfter) {
    if (cartridge == nullptr) return;
    cartridge->setExromLine(false);
    cartridge->setGameLine(true);
    cartridge->requestNMI();
    if (reapplyAfter) reapply();
}

void CartridgeMapper::awaitInterruptPushes() {
    if (cartridge == nullptr) return;
    cartridge->requestNMI();
    freezeWritesLeft = kInterruptPushes;
    cartridge->syncWriteWatch();
}

void CartridgeMapper::countWriteCycle(bool continuesRun) {
    if (freezeWritesLeft == 0) return;
    // A write outside the run restarts the count and is itself the first of the new run: with a
    // count of 3, it leaves 2.
    if (!continuesRun) freezeWritesLeft = kInterruptPushes;
    if (--freezeWritesLeft != 0) return;
    // The count is already 0 here, so the watch is synced to the finished state before the mapper
    // switches.
    if (cartridge != nullptr) cartridge->syncWriteWatch();
    switchToFreeze();
}

void CartridgeMapper::dropPendingFreeze() {
    if (freezeWritesLeft == 0) return;
    freezeWritesLeft = 0;
    if (cartridge != nullptr) cartridge->syncWriteWatch();
}

void CartridgeMapper::reapplyAndWarmReset() {
    if (cartridge == nullptr) return;
    // The mapping is put back before the reset is requested.
    reapply();
    cartridge->requestWarmReset();
}
