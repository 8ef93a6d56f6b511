// Damaged "CIA1"/"CI1X" and "CIA2"/"CI2X" chunks: refused without change or accepted into a state
// that runs.
#include <gtest/gtest.h>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "frontend/Keyboard.h"
#include "iec/IECBUS.h"
#include "support/ChunkFuzz.h"

namespace {

// Timers running, TOD alarm set, an interrupt mask and a serial transfer under way.
template <class Chip>
void programTimers(Chip& cia) {
    // Both latches are set before anything starts: timer A gets $0030 and timer B $0007.
    cia.writeRegister(0x04, 0x30);
    cia.writeRegister(0x05, 0x00);
    cia.writeRegister(0x06, 0x07);
    cia.writeRegister(0x07, 0x00);
    cia.writeRegister(0x0D, 0x83);
    // Bit 7 of control register B sends the clock writes that follow to the alarm, here 1:00:00.5.
    // The $41 written afterwards clears it again, so the order matters.
    cia.writeRegister(0x0F, 0x80);
    cia.writeRegister(0x0B, 0x01);
    cia.writeRegister(0x0A, 0x00);
    cia.writeRegister(0x09, 0x00);
    cia.writeRegister(0x08, 0x05);
    cia.writeRegister(0x0F, 0x41);
    // Timer A goes into serial output mode before the data byte is written, which is what starts
    // the transfer.
    cia.writeRegister(0x0E, 0x51);
    cia.writeRegister(0x0C, 0xA5);
    // With latch 48 timer A underflows about every 49 cycles and a byte takes 16 underflows, some
    // 784 cycles, so 700 stops in the middle of it.
    cia.tick(700);
}

// Nothing is checked here: an accepted state only has to survive uneven steps of 1 to 7 cycles, a
// read of every register with its side effects, and a forced reload of both timers.
template <class Chip>
void runAndRead(Chip& cia) {
    for (int i = 0; i < 300; ++i) cia.tick(i % 7 + 1);
    for (uint16_t reg = 0; reg < 16; ++reg) (void)cia.readRegister(reg);
    cia.writeRegister(0x0E, 0x11);
    cia.writeRegister(0x0F, 0x11);
    cia.tick(2000);
}

struct Cia1Rig {
    Cia1Rig() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
        memory.cassette = &deck;
        cia.keyboard = &keyboard;
        cia.memory = &memory;
        cia.cassette = &deck;
        cia.irqLine = &irq;
        cia.reset();
        programTimers(cia);
    }
    void save(StateWriter& w) const { cia.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return cia.loadState(h, r); }
    void exercise() { runAndRead(cia); }

    PLA pla;
    Memory memory;
    // Declared after the memory, so it is destroyed first: the deck's destructor still reaches the
    // memory's sense switch.
    Cassette deck;
    Keyboard keyboard;
    IRQLine irq;
    CIA1 cia;
};

struct Cia2Rig {
    Cia2Rig() {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        cia.cpu = &cpu;
        bus.reset();
        cia.reset();
        programTimers(cia);
        // The direction register comes first, so that the port write after it drives the serial
        // bus outputs; bit 3 is ATN.
        cia.writeRegister(0x02, 0x3F);
        cia.writeRegister(0x00, 0x08);
    }
    void save(StateWriter& w) const { cia.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return cia.loadState(h, r); }
    void exercise() { runAndRead(cia); }

    IECBUS bus;
    CPU cpu;
    CIA2 cia;
};

TEST(CIAStateFuzz, DamagedCia1ChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<Cia1Rig>("CIA1", 300, 0xC1A1);
    chunkfuzz::fuzz<Cia1Rig>("CI1X", 400, 0xC1A2);
}

TEST(CIAStateFuzz, DamagedCia2ChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<Cia2Rig>("CIA2", 300, 0xC2A1);
    chunkfuzz::fuzz<Cia2Rig>("CI2X", 400, 0xC2A2);
}

}  // namespace
