#include "cartridge/REU.h"

#include "board/Memory.h"
#include "cpu/IRQLine.h"

REU::REU() = default;

REU::~REU() = default;

uint32_t REU::ramSizeOf(uint8_t code) {
    if (code < 1 || code > 8) {
        return 0;
    }
    return uint32_t{131072} << (code - 1);
}

uint8_t REU::sizeBitsOf(uint8_t code) {
    if (code == 1 || code == 2) {
        return 0x01;
    }
    return (code >= 3 && code <= 8) ? 0x11 : 0x00;
}

uint8_t REU::readRegister(uint16_t address) const {
    switch (address & 0x0F) {
        case 0: return status;
        case 1: return command;
        case 2: return c64Address & 0xFF;
        case 3: return c64Address >> 8;
        case 4: return reuAddress & 0xFF;
        case 5: return reuAddress >> 8;
        case 6: return reuBank;
        case 7: return transferLength & 0xFF;
        case 8: return transferLength >> 8;
        case 9: return irqMask | 0x1F;
        case 10: return addressControl | 0x3F;
        default: return 0xFF;
    }
}

void REU::writeRegister(uint16_t address, uint8_t value) {
    switch (address & 0x0F) {
        case 0:
            status = (status & ~(value & 0xE0) & ~0x10) | sizeBitsOf(model);
            updateInterrupt();
            break;
        case 1:
            command = value;
            if (value & 0x80) {
                executeDma();
            }
            break;
        case 2: c64Address = (c64Address & 0xFF00) | value; break;
        case 3: c64Address = (c64Address & 0x00FF) | (value << 8); break;
        case 4: reuAddress = (reuAddress & 0xFF00) | value; break;
        case 5: reuAddress = (reuAddress & 0x00FF) | (value << 8); break;
        case 6: reuBank = value; break;
        case 7: transferLength = (transferLength & 0xFF00) | value; break;
        case 8: transferLength = (transferLength & 0x00FF) | (value << 8); break;
        case 9:
            irqMask = value;
            updateInterrupt();
            break;
        case 10: addressControl = value; break;
        default: break;
    }
}

void REU::setModel(uint8_t code) {
    model = code;
    ram.assign(ramSizeOf(code), 0);
    status = command = reuBank = irqMask = addressControl = 0;
    c64Address = reuAddress = transferLength = 0;
    status = sizeBitsOf(code);
    updateInterrupt();
}

void REU::updateInterrupt() {
    status &= 0x7F;
    const bool due = (irqMask & 0x80) &&
                     (((irqMask & 0x40) && (status & 0x40)) || ((irqMask & 0x20) && (status & 0x20)));
    if (due) {
        status |= 0x80;
    }
    if (irqLine) {
        if (due) {
            irqLine->raise(IrqSource::Reu);
        } else {
            irqLine->clear(IrqSource::Reu);
        }
    }
}

void REU::stepAddresses() {
    if (!(addressControl & 0x80)) {
        ++c64Address;
    }
    if (!(addressControl & 0x40)) {
        const uint32_t next = ((uint32_t{reuBank} << 16 | reuAddress) + 1) & 0xFFFFFF;
        reuBank = next >> 16;
        reuAddress = next & 0xFFFF;
    }
}

void REU::executeDma() {
    if (!isEnabled() || !memory) {
        return;
    }
    status = (status & 0x1F) | sizeBitsOf(model);
    const uint32_t count = transferLength == 0 ? 65536 : transferLength;
    const uint8_t type = command & 0x03;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = (uint32_t{reuBank} << 16 | reuAddress) % ram.size();
        const uint16_t c = c64Address;
        switch (type) {
            case 0: ram[r] = memory->dmaRead(c); break;
            case 1: memory->dmaWrite(c, ram[r]); break;
            case 2: {
                const uint8_t fromC64 = memory->dmaRead(c);
                memory->dmaWrite(c, ram[r]);
                ram[r] = fromC64;
                break;
            }
            default:
                if (memory->dmaRead(c) != ram[r]) {
                    status |= 0x60;
                    updateInterrupt();
                    return;
                }
                break;
        }
        stepAddresses();
    }
    status |= 0x40;
    updateInterrupt();
}
