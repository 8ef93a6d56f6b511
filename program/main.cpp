/*
 * Runs initOpcodeLookup() first, then returns runMain()'s status as the exit code.
 */
#include <iostream>

#include "program/ProgramOptions.h"
#include "monitor/OpcodeTable.h"

int main(int argc, char** argv) {
    initOpcodeLookup();
    return ProgramOptions::runMain(argc, argv, std::cout, std::cerr);
}
