#include "video/VicTiming.h"

// The 6567R8's two extra cycles sit between sprite 2's slot and the line's end: sprite 0's pointer
// comes three cycles after the last g-access, as on the 6569, and sprite 3's in the line's last cycle.

const VicTiming& VicTiming::ntsc() {
    static const VicTiming timing{263, 65, 60, 200, 51, 14, 53, 0x19C, 14, 53, 10, 15,
                                  {58, 60, 62, 64, 1, 3, 5, 7}};
    return timing;
}
