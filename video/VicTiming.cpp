#include "video/VicTiming.h"

const VicTiming& VicTiming::pal() {
    static const VicTiming timing{312, 63, 50, 200, 51, 14, 53, 24, 14, 53, 54,
                                  {54, 57, 60, 0, 3, 6, 9, 12}};
    return timing;
}

const VicTiming& VicTiming::ntsc() {
    static const VicTiming timing{262, 65, 60, 200, 51, 15, 54, 24, 15, 54, 55,
                                  {55, 58, 61, 64, 2, 5, 8, 11}};
    return timing;
}
