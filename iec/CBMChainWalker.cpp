#include "iec/CBMChainWalker.h"

#include <iostream>

void CBMChainWalker::report(ChainEnd end, const char* what, uint8_t track, uint8_t sector) const {
    if (end == ChainEnd::Complete) return;
    std::cerr << "Disk: the " << what << " chain from " << int(track) << "/" << int(sector)
              << (end == ChainEnd::Loop ? " comes back to block " : " links outside the disk to ")
              << int(lastBadLink.first) << "/" << int(lastBadLink.second) << "; stopped there\n";
}
