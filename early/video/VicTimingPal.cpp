#include "video/VicTiming.h"

// The earlier PAL record fetches the video matrix in cycles 15-54 (BA still low over 11-53); every
// other value equals the current one.
const VicTiming& VicTiming::pal() {
    static const VicTiming timing{312, 63, 50, 200, 51, 14, 53, 0x194, 15, 54, 10, 15,
                                  {57, 59, 61, 0, 2, 4, 6, 8}};
    return timing;
}
