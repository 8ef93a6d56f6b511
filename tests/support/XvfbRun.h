#pragma once

#include <string>

#include <unistd.h>

// The start of an xvfb-run command line for a virtual screen of `geometry` ("WIDTHxHEIGHTxDEPTH").
// xvfb-run's -a searches for a free display number from 99 upwards, and two test binaries that start
// a server at the same moment can both pick the same one; the loser then fails with "x11 not
// available". Starting each process's search at a number of its own keeps parallel test runs apart.
inline std::string xvfbRunCommand(const std::string& geometry) {
    const int firstDisplay = 100 + static_cast<int>(getpid() % 20000) * 4;
    return "xvfb-run -a -n " + std::to_string(firstDisplay) + " -s '-screen 0 " + geometry + "'";
}
