// Writes a save state of this program's machine, as built and before power-on, to the file named:
// built once for each program (state_writer, state_writer_early), so a test of one program can hand
// it a file the other program really wrote.
#include <iostream>

#include "program/Computer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FILE\n";
        return 2;
    }
    Computer computer{Computer::Headless{}};
    return computer.saveState(argv[1]) ? 0 : 1;
}
