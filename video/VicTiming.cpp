#include "video/VicTiming.h"

const VicTiming& VicTiming::ntsc() {
    static const VicTiming timing{263, 65, 60, 200, 51, 14, 53, 0x19C, 14, 53, 10, 15,
                                  {58, 60, 62, 64, 1, 3, 5, 7}};
    return timing;
}
