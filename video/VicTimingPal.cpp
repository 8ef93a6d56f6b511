/*
 * Supplies the PAL timing constants, built once and handed out by reference.
 */
#include "video/VicTiming.h"

const VicTiming& VicTiming::pal() {
    static const VicTiming timing{312, 63, 50, 200, 51, 14, 53, 0x194, 14, 53, 10, 15,
                                  {57, 59, 61, 0, 2, 4, 6, 8}};
    return timing;
}
