// The single accesses: a c-access, a sprite's p-access and its s-accesses.
#include "video/VicFetch.h"

#include "video/Vic.h"
#include "video/VicTrace.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

// While the processor still holds the bus (the first three cycles of a late bad line) the chip reads
// $FF and, as colour, the processor's bus (taken at the start of the next cycle).
void VicFetch::matrixAccess(Vic& vic, int index, bool floating) {
    if (index >= 40) return;
    const int vc = (vic.matrix.counters().vmliBase + index) & 0x3FF;
    uint8_t code = 0xFF, colour = uint8_t((vic.memory ? vic.memory->busValue() : 0xFF) & 0x0F);
    if (!floating) {
        // $D018 as it stands
        code = vic.bus.read(vic.memory, uint16_t(vc + (vic.registers.d018 >> 4) * 1024), vic.rasterLine);
        colour = vic.memory ? uint8_t(vic.memory->colorNibble(uint16_t(0xD800 + vc)) & 0x0F) : 0;
    }
    vic.busValue = code;
    vic.matrix.store(index, code, colour, floating);
    if (on(vic.traceManager, kDetailBadline)) VicTrace(vic).matrixFetch(index, vc, code, colour);
}

// The p-access uses $D018 as it stands: the video matrix base decides the pointer's address.
void VicFetch::spritePointer(Vic& vic, int sprite) {
    if (vic.memory) {
        const uint16_t address = uint16_t((vic.registers.d018 >> 4) * 1024 + 0x3F8 + sprite);
        const uint8_t value = vic.bus.read(vic.memory, address, vic.rasterLine);
        vic.busValue = value;
        vic.sprites.takePointer(sprite, value);
        if (on(vic.traceManager, kDetailSprite)) VicTrace(vic).spritePointer(sprite, address, value);
    }
    if (!vic.sprites.startSlot(sprite)) return;
    if (on(vic.traceManager, kDetailSprite)) VicTrace(vic).sprite(sprite, "ptr");
    if (vic.sprites.firstByteLost(sprite, vic.rasterCycle)) {
        vic.busValue = 0xFF;
        return;
    }
    spriteData(vic, sprite, 0);
}

void VicFetch::spriteData(Vic& vic, int sprite, int byteIndex) {
    const int last = byteIndex == 0 ? 0 : 2;
    for (int k = byteIndex; k <= last; ++k) {
        const uint16_t address = vic.sprites.dataAddress(sprite);
        const uint8_t value = vic.memory ? vic.bus.read(vic.memory, address, vic.rasterLine) : 0;
        if (vic.memory) vic.busValue = value;
        vic.sprites.takeData(sprite, k, value);
        if (on(vic.traceManager, kDetailSprite)) VicTrace(vic).spriteData(sprite, k, address, value);
    }
    if (last != 2) return;
    const bool latched = vic.sprites.rowFetched(sprite, vic.rasterCycle > vic.timing->cyclesPerLine / 2);
    if (latched && on(vic.traceManager, kDetailSprite)) VicTrace(vic).sprite(sprite, "row-latched", 2);
}
