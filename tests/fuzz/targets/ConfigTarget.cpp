// A commodore.cfg as the program's entry reads it: parsed against the file's options, checked for
// the required keys and applied to a machine. The entry reports every exception as an error and
// ends; only a crash, hang or memory fault is a fault here.
#include <exception>
#include <sstream>

#include <boost/program_options.hpp>

#include "program/Computer.h"
#include "program/ProgramOptions.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {

void runConfig(Input input) {
    quietStandardStreams();
    namespace po = boost::program_options;
    static Computer computer{Computer::Headless{}};
    std::istringstream file(std::string(input.begin(), input.end()));
    try {
        po::variables_map config;
        po::store(po::parse_config_file(file, ProgramOptions::configFileOptions(), false), config);
        po::notify(config);
        ProgramOptions::applyConfiguration(computer, config);
    } catch (const std::exception&) {
    }
}

void seedConfig(const std::string& folder) {
    // The parser only keeps the ROMs' paths; the files are not read, so the seeds need no test data.
    const std::string roms = "roms-free/";
    const std::string full = "[c64]\nVideo.MODE = PAL\nKernal.ROM = " + roms + "kernal_generic.rom\nBASIC.ROM = " + roms +
                             "basic_generic.rom\nCHAR.ROM = " + roms +
                             "chargen_openroms.rom\nJoy1 = W,S,A,D,Space\nJoy2 = Up,Down,Left,Right,Return\n"
                             "SID.Model = 8580\n\n[1541]\nLO.ROM = lo.bin\nHI.ROM = hi.bin\n\n[1571]\nROM = "
                             "1571.bin\n\n[1581]\nROM = 1581.bin\n";
    const std::string minimal =
        "# the least the program starts with\n[c64]\nVideo.MODE=NTSC\nKernal.ROM=k\nBASIC.ROM=b\nCHAR.ROM=c\n";
    const std::string odd = "c64.Video.MODE = pal\n[c64]\nJoy1 = ,,,,\nSID.Model = 6581\n[]\n=\n[c64\nKernal.ROM\n";
    writeBytes(folder + "/full.cfg", Input(reinterpret_cast<const uint8_t*>(full.data()), full.size()));
    writeBytes(folder + "/minimal.cfg", Input(reinterpret_cast<const uint8_t*>(minimal.data()), minimal.size()));
    writeBytes(folder + "/odd.cfg", Input(reinterpret_cast<const uint8_t*>(odd.data()), odd.size()));
}

}  // namespace fuzz
