/*
 * Passes the command line and standard streams on; the result becomes the exit code.
 */
#include <iostream>

#include "machine/ProgramOptions.h"

int main(int argc, char** argv) { return ProgramOptions::runMain(argc, argv, std::cout, std::cerr); }
