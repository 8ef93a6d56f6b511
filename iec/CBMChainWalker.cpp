/*
 * Words the place where a walk stopped from the lastBadLink it left in the walker, so the message
 * has to be made before another walk on the same walker ends early.
 */
#include "iec/CBMChainWalker.h"

#include <iostream>

std::string CBMChainWalker::describe(ChainEnd end, const std::string& subject, uint8_t track, uint8_t sector) const {
    return subject + " from " + std::to_string(track) + "/" + std::to_string(sector) +
           (end == ChainEnd::Loop ? " comes back to block " : " links outside the disk to ") +
           std::to_string(lastBadLink.first) + "/" + std::to_string(lastBadLink.second);
}

void CBMChainWalker::report(ChainEnd end, const char* what, uint8_t track, uint8_t sector) const {
    if (end == ChainEnd::Complete) return;
    std::cerr << "Disk: " << describe(end, std::string("the ") + what + " chain", track, sector) << "; stopped there\n";
}
