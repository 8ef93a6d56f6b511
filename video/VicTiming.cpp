#include "video/VicTiming.h"

// The 6567R8's two extra cycles sit between sprite 2's slot and the line's end: sprite 0's pointer
// comes three cycles after the last g-access, as on the 6569, and sprite 3's in the line's last cycle.

const VicTiming& VicTiming::ntsc() {
    static const VicTiming timing{263, 65, 60, 200, 51, 14, 53, 0x19C, 14, 53, 10, 15,
                                  {58, 60, 62, 64, 1, 3, 5, 7}};
    return timing;
}

int VicTiming::rasterX(int cycle) const {
    // The counter runs from cycleZeroX; past the end of its nine bits it counts on from 0, and the
    // PAL chip, whose line is 8 pixels short of 512, leaves out $1F8-$1FF there.
    int x = cycleZeroX + 8 * cycle;
    const int wrap = cyclesPerLine * 8 < 512 ? 0x1F8 : 0x200;
    if (x >= wrap) x -= wrap;
    return x;
}

// From cycle 0 the counter runs on from cycleZeroX to the end of its nine bits, then from 0 (the 6569
// skips $1F8-$1FF there). The 6567R8 has eight pixels more than the counter has values: it shows
// $180-$187 twice, the second time from line pixel 492 (sprite 1's fetch window ends at X $187, sprite
// 2's at $18F, sixteen pixels later).
int VicTiming::rasterXAtPixel(int pixel) const {
    if (pixel < 100) return cycleZeroX + pixel;
    if (cyclesPerLine == 65 && pixel >= 492) return pixel >= 500 ? pixel - 108 : 0x180 + pixel - 492;
    return pixel - 100;
}
