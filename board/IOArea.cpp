/*
 * Routes each I/O access to the chip that owns its address range, first folding repeated addresses
 * onto that chip's own register block. Ranges are tested from low to high, and a chip that is not
 * wired gives busValue on a read and swallows a write. From $DE00 up the REU comes first, then an
 * attached cartridge; a read neither takes ends in openBus(). The links are looked up on every
 * access, so chips may be wired after construction.
 */
#include "board/IOArea.h"

#include <string>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/MemoryLinks.h"
#include "board/MemoryTraceLines.h"
#include "board/ResultPortListener.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "sound/SID.h"
#include "video/Vic.h"

int IOArea::read(uint16_t address, bool quiet) {
    const MemoryTraceLines trace(links);
    if (address >= 0xD000 && address <= 0xD3FF) {
        // The mask keeps the register number: $D120 & $3F is $20, so the chip sees $D020.
        const uint16_t reg = 0xD000 | (address & 0x3F);
        trace.io("read", "VIC", reg, address, nullptr);
        return links.vic ? links.vic->readRegister(reg) : busValue;
    }
    if (address >= 0xD400 && address <= 0xD7FF) {
        const uint16_t reg = 0xD400 | (address & 0x1F);
        trace.io("read", "SID", reg, address, nullptr);
        return links.sid ? links.sid->readRegister(reg) : busValue;
    }
    if (address >= 0xDC00 && address <= 0xDCFF) {
        const uint16_t reg = 0xDC00 | (address & 0x0F);
        trace.io("read", "CIA1", reg, address, nullptr);
        return links.cia1 ? links.cia1->readRegister(reg) : busValue;
    }
    if (address >= 0xDD00 && address <= 0xDDFF) {
        const uint16_t reg = 0xDD00 | (address & 0x0F);
        trace.io("read", "CIA2", reg, address, nullptr);
        return links.cia2 ? links.cia2->readRegister(reg) : busValue;
    }
    if (address >= 0xDE00) {
        // Only the REU honours `quiet`; the cartridge gets the same readIO either way.
        if (reuAnswers(address)) {
            return quiet ? links.reu->peekRegister(address) : links.reu->readRegister(address);
        }
        if (links.cartridgeAttached && links.cartridge) {
            return links.cartridge->readIO(address);
        }
    }
    return openBus();
}

void IOArea::write(uint16_t address, uint8_t value) {
    const MemoryTraceLines trace(links);
    if (address >= 0xD000 && address <= 0xD3FF) {
        const uint16_t reg = 0xD000 | (address & 0x3F);
        trace.io("write", "VIC", reg, address, &value);
        if (links.vic) links.vic->writeRegister(reg, value);
        return;
    }
    if (address >= 0xD400 && address <= 0xD7FF) {
        const uint16_t reg = 0xD400 | (address & 0x1F);
        trace.io("write", "SID", reg, address, &value);
        if (links.sid) links.sid->writeRegister(reg, value);
        // The unfolded address is compared, so a write to a repeat of this register reaches the
        // SID but not the listener.
        if (address == ResultPortListener::kAddress && links.resultPort) {
            links.resultPort->resultWritten(value);
        }
        return;
    }
    if (address >= 0xDC00 && address <= 0xDCFF) {
        const uint16_t reg = 0xDC00 | (address & 0x0F);
        trace.io("write", "CIA1", reg, address, &value);
        if (links.cia1) links.cia1->writeRegister(reg, value);
        return;
    }
    if (address >= 0xDD00 && address <= 0xDDFF) {
        const uint16_t reg = 0xDD00 | (address & 0x0F);
        trace.io("write", "CIA2", reg, address, &value);
        if (links.cia2) links.cia2->writeRegister(reg, value);
        return;
    }
    if (address >= 0xDE00) {
        // During the REU's own transfer this is false, and a $DFxx write goes on to an attached
        // cartridge or is dropped.
        if (reuAnswers(address)) {
            links.reu->writeRegister(address, value);
        } else if (links.cartridgeAttached && links.cartridge) {
            links.cartridge->writeIO(address, value);
        }
        return;
    }
    // Left over are $D800-$DBFF, which Memory stores itself before calling here, and addresses
    // below $D000.
    if (trace.logging()) trace.log("Unknown I/O write at address: " + std::to_string(address));
}

bool IOArea::reuEnabled() const {
    return links.reu && links.reu->model != 0 && !links.reu->ram.empty();
}

bool IOArea::reuAnswers(uint16_t address) const {
    // reuEnabled() has to come before transferring(), as it also rules out a null REU.
    return address >= 0xDF00 && address <= 0xDFFF && reuEnabled() && !links.reu->transferring();
}

uint8_t IOArea::openBus() const { return links.vic ? links.vic->phi1Data() : busValue; }
