#include "video/VicTiming.h"

const VicTiming& VicTiming::ntsc() {
    static const VicTiming timing{263, 65, 60, 200, 51, 14, 53, 0x19C, 14, 53, 55,
                                  {59, 61, 63, 0, 2, 4, 6, 8}};
    return timing;
}
