/*
 * Turns a configuration file and a command line into a configured Computer, boots it and reports
 * the outcome as an exit status. The file is parsed and applied first; the command line follows
 * and either prints a text and ends the run or leaves media requests on the media manager, which
 * must be in place before boot(). Expected configuration mistakes are answered where they occur,
 * while other failures travel as exceptions to runMain(), which prints them and returns 1.
 */
#include "program/ProgramOptions.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <SDL.h>
#include <boost/version.hpp>

#include "diagnostics/RegularFile.h"
#include "frontend/IO.h"
#include "frontend/WindowLayoutFile.h"
#include "machine/ProgramRevision.h"
#include "program/Computer.h"

namespace po = boost::program_options;

// Values are taken as plain strings, so a bad one shows up only when applyConfiguration() uses it.
// A key marked required is checked by po::notify(), not while the file is parsed; an optional key
// has to be tested with count() before it is read.
po::options_description ProgramOptions::configFileOptions() {
    po::options_description options("Configuration File Options", 80, 40);
    options.add_options()
        ("c64.Video.MODE", po::value<std::string>()->required(), "Video Mode NTSC or PAL")
        ("c64.Kernal.ROM", po::value<std::string>()->required(), "Full path and filename of the C64 Kernal to load")
        ("c64.BASIC.ROM", po::value<std::string>()->required(), "Full path and filename of the C64 BASIC ROM to load")
        ("c64.CHAR.ROM", po::value<std::string>()->required(), "Full path and filename of the C64 CHAR ROM to load")
        ("1541.LO.ROM", po::value<std::string>(), "Full path and filename of the 1541 C000 ROM to load")
        ("1541.HI.ROM", po::value<std::string>(), "Full path and filename of the 1541 E000 ROM to load")
        ("1541.ROM", po::value<std::string>(), "Full path and filename of a 16 KB 1541 ROM (both halves in one file)")
        ("1571.ROM", po::value<std::string>(), "Full path and filename of the 1571 ROM to load")
        ("1581.ROM", po::value<std::string>(), "Full path and filename of the 1581 ROM to load")
        ("c64.Joy1", po::value<std::string>(), "Joystick 1 key bindings: Up,Down,Left,Right,Fire")
        ("c64.Joy2", po::value<std::string>(), "Joystick 2 key bindings: Up,Down,Left,Right,Fire")
        ("c64.SID.Model", po::value<std::string>(), "SID CHIP Model: 6581 8580");
    return options;
}

// "help" and "version" carry no value and are tested by presence alone; the others demand one. The
// descriptions double as the text that --help prints.
po::options_description ProgramOptions::commandLineOptions() {
    po::options_description options("Command line options", 80, 40);
    options.add_options()
        ("help", "Produce the help message")
        ("cartridge", po::value<std::string>(), "Path and filename for cartridge to load on boot")
        ("tape", po::value<std::string>(), "Path and filename for TAP or T64 tape image to load")
        ("program", po::value<std::string>(), "Path and filename for PRG or P00 image to load")
        ("version", "Print version and exit.");
    return options;
}

// Blanks inside a piece survive, which key names of two words need: " Left Shift, ,A" gives "Left
// Shift" and "A".
std::vector<std::string> ProgramOptions::splitString(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream stream(text);
    while (std::getline(stream, piece, ',')) {
        const size_t first = piece.find_first_not_of(" \t");
        // An empty or all-blank piece has no first character to keep. Past this check the search
        // from the end must succeed too, so the length below cannot underflow.
        if (first == std::string::npos) continue;
        const size_t last = piece.find_last_not_of(" \t");
        pieces.push_back(piece.substr(first, last - first + 1));
    }
    return pieces;
}

// Position decides meaning, and splitString() drops empty pieces, so "W,S,,D,Space" yields four
// keys and is refused instead of shifting the later ones.
JoystickBinding ProgramOptions::parseJoystickBinding(const std::string& text) {
    const std::vector<std::string> keys = splitString(text);
    if (keys.size() != 5) throw std::runtime_error("Joystick config must have 5 keys: Up,Down,Left,Right,Fire");
    int32_t codes[5];
    for (size_t i = 0; i < 5; ++i) {
        // SDL answers SDL_SCANCODE_UNKNOWN for a name it does not know, so one bad name rejects
        // the whole binding.
        codes[i] = static_cast<int32_t>(SDL_GetScancodeFromName(keys[i].c_str()));
        if (codes[i] == SDL_SCANCODE_UNKNOWN) throw std::runtime_error("Invalid key name in joystick config: " + text);
    }
    return JoystickBinding{codes[0], codes[1], codes[2], codes[3], codes[4]};
}

// Port 1 gets the letter keys and any other number the arrow keys, in the same up, down, left,
// right, fire order that parseJoystickBinding() fills. The sample lines in configTemplate() show
// these defaults and need to change with them.
JoystickBinding ProgramOptions::defaultBinding(int port) {
    if (port == 1)
        return JoystickBinding{SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_SPACE};
    return JoystickBinding{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                           SDL_SCANCODE_RETURN};
}

// The SDL and Boost numbers come from header macros, so they tell what the program was compiled
// against, not which shared library is loaded.
std::string ProgramOptions::versionText() {
    std::ostringstream text;
    text << ProgramRevision::kTitle << " " << ProgramRevision::kVersion << " built " << __DATE__ << " " << __TIME__
         << "\n";
    text << "SDL " << SDL_MAJOR_VERSION << "." << SDL_MINOR_VERSION << "." << SDL_PATCHLEVEL << "\n";
    // Boost packs its version into one number: 203405 would split into 2, 34 and 5.
    text << "Boost " << BOOST_VERSION / 100000 << "." << BOOST_VERSION / 100 % 1000 << "." << BOOST_VERSION % 100
         << "\n";
    return text.str();
}

// The video mode and the three C64 ROM keys are read without a count() test, so the map must have
// passed po::notify() first. A bad joystick binding throws from here after earlier settings have
// already reached the machine.
void ProgramOptions::applyConfiguration(Computer& computer, const po::variables_map& config) {
    auto text = [&](const char* key) { return config[key].as<std::string>(); };
    computer.setVideoMode(text("c64.Video.MODE"));
    computer.romConfig.basicRom = text("c64.BASIC.ROM");
    computer.romConfig.kernalRom = text("c64.Kernal.ROM");
    computer.romConfig.charRom = text("c64.CHAR.ROM");
    // Separate halves win over the single image, but only as a pair: with just one half named,
    // 1541.ROM is used if present, and otherwise no 1541 ROM is set.
    if (config.count("1541.LO.ROM") && config.count("1541.HI.ROM")) {
        computer.set1541LoRom(text("1541.LO.ROM"));
        computer.set1541HiRom(text("1541.HI.ROM"));
    } else if (config.count("1541.ROM")) {
        // One image of both halves: the drive takes it whole when no high half is named.
        computer.set1541LoRom(text("1541.ROM"));
        computer.set1541HiRom("");
    }
    if (config.count("1571.ROM")) computer.set1571Rom(text("1571.ROM"));
    if (config.count("1581.ROM")) computer.set1581Rom(text("1581.ROM"));
    // The default applies only when the key is absent; a malformed binding throws and does not
    // fall back.
    computer.setJoystickConfig(1, config.count("c64.Joy1") ? parseJoystickBinding(text("c64.Joy1")) : defaultBinding(1));
    computer.setJoystickConfig(2, config.count("c64.Joy2") ? parseJoystickBinding(text("c64.Joy2")) : defaultBinding(2));
    if (config.count("c64.SID.Model")) computer.setSidModel(text("c64.SID.Model"));
}

// Adjacent literals join into one static string, so the caller has nothing to free. The key names
// must match configFileOptions(), since the parser refuses unknown ones, and the leading # keeps
// the optional lines inactive.
const char* ProgramOptions::configTemplate() {
    return
        "# Brinvale configuration. Save it as commodore.cfg in the directory the emulator starts in\n"
        "# (./run.sh starts it in the repository directory) and put the paths of your three ROM images in:\n"
        "# BASIC 8192 bytes, KERNAL 8192 bytes, character ROM 4096 bytes. The free Open ROMs\n"
        "# (basic_generic.rom, kernal_generic.rom, chargen_openroms.rom) boot to READY. as well; a copy lies\n"
        "# in ../shared/testdata/roms-free beside the checkout. Absolute paths are safest.\n"
        "c64.Video.MODE=PAL\n"
        "c64.BASIC.ROM=/path/to/basic.rom\n"
        "c64.Kernal.ROM=/path/to/kernal.rom\n"
        "c64.CHAR.ROM=/path/to/chargen.rom\n"
        "# Optional: remove the # to use a line.\n"
        "#c64.SID.Model=8580\n"
        "#c64.Joy1=W,S,A,D,Space\n"
        "#c64.Joy2=Up,Down,Left,Right,Return\n"
        "#1541.LO.ROM=/path/to/1541-c000.rom\n"
        "#1541.HI.ROM=/path/to/1541-e000.rom\n"
        "# or one 16 KB image of both 1541 halves:\n"
        "#1541.ROM=/path/to/1541.rom\n"
        "#1571.ROM=/path/to/1571.rom\n"
        "#1581.ROM=/path/to/1581.rom\n";
}

void ProgramOptions::explainMissingConfig(std::ostream& err) {
    // The error_code overload keeps an unreadable working directory from throwing; the message
    // then shows the bare file name.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    const std::string expected = error ? std::string(kConfigFile) : (here / kConfigFile).string();
    err << "Error: Unable to open configuration file commodore.cfg exiting!\n"
        << "The emulator reads it from the directory it starts in: " << expected << "\n"
        << "It names three ROM images: BASIC (8192 bytes), KERNAL (8192 bytes) and the character ROM "
           "(4096 bytes).\n"
        << "Save the lines below as that file and fill in the paths (commodore.cfg.example in the "
           "source tree holds the same):\n\n"
        << configTemplate();
}

namespace {

// The option library drops a word that names no option, so `emulator game.d64` would start without
// the file and without a word; a file given that way is refused, saying how files come in.
po::parsed_options parseCommandLine(int argc, const char* const* argv, const po::options_description& options) {
    // An unknown switch already throws inside run(); the loop below deals only with words that
    // belong to no switch.
    po::parsed_options parsed = po::command_line_parser(argc, argv).options(options).run();
    for (const po::option& option : parsed.options) {
        // Named options carry a position key of -1, while loose words are numbered from 0, so
        // `game.d64` alone arrives with key 0 and is refused.
        if (option.position_key < 0 || option.value.empty()) continue;
        throw std::invalid_argument("unexpected argument '" + option.value.front() +
                                    "': files are named with --tape, --cartridge or --program, and disks are "
                                    "inserted from the File menu");
    }
    return parsed;
}

}  // namespace

// The window's layout is the user's setting, kept with the others; a run without a window keeps none.
void ProgramOptions::keepWindowLayout(IO& io, std::ostream& err) {
    if (io.window == nullptr) return;
    std::string why;
    // An empty path signals failure, with the reason left in `why`. It costs a note on `err` but
    // does not stop the start.
    const std::string path = WindowLayoutFile::prepareForUser(why);
    if (path.empty()) err << "Note: the window layout is not kept: " << why << "\n";
    io.keepLayoutIn(path);
}

// Returns 0 after --help, --version or a successful boot, and 1 for a configuration problem or a
// failed boot. Only unknown and missing keys are caught here; a syntax error in the file, a bad
// binding or a bad command line leaves as an exception for runMain().
int ProgramOptions::configureAndBoot(Computer& computer, int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
    if (const std::string refusal = RegularFile::refusal("Configuration file", kConfigFile); !refusal.empty()) {
        err << "Error: " << refusal << "\n";
        return 1;
    }
    std::ifstream file(kConfigFile);
    if (!file) {
        explainMissingConfig(err);
        return 1;
    }
    po::variables_map config;
    try {
        // The false argument disallows unregistered keys, so a misspelled key throws
        // unknown_option and is not silently ignored.
        po::store(po::parse_config_file(file, configFileOptions(), false), config);
        // Storing does not check for required keys; this call does, and throws required_option for
        // a missing one.
        po::notify(config);
    } catch (const po::unknown_option& error) {
        err << "Unknown option encountered: " << error.what() << "\n";
        return 1;
    } catch (const po::required_option& error) {
        err << "Error: " << error.what() << "\n";
        return 1;
    }
    applyConfiguration(computer, config);

    const po::options_description commandLine = commandLineOptions();
    po::variables_map options;
    po::store(parseCommandLine(argc, argv, commandLine), options);
    po::notify(options);

    // Help is tested before version, so giving both prints only the help. Both return before any
    // media or window setting is touched.
    if (options.count("help")) {
        out << commandLine << "\n";
        return 0;
    }
    if (options.count("version")) {
        out << versionText();
        return 0;
    }

    // Only flags and paths are recorded here, so these assignments have to stay ahead of boot().
    MediaManager& media = *computer.components.mediaManager;
    if (options.count("cartridge")) {
        media.cartridgeAttached = true;
        media.cartridgePath = options["cartridge"].as<std::string>();
    }
    if (options.count("tape")) {
        media.tapeAttached = true;
        media.tapePath = options["tape"].as<std::string>();
    }
    if (options.count("program")) {
        media.programPending = true;
        media.programPath = options["program"].as<std::string>();
    }
    keepWindowLayout(*computer.components.io, err);
    // A processor step that threw has been reported by the run loop; the program still fails.
    return computer.boot() ? 0 : 1;
}

// The Computer is built inside the try block, so a failing constructor is reported like any later
// error, and the machine is already destroyed when a handler prints.
int ProgramOptions::runMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        Computer computer;
        return configureAndBoot(computer, argc, argv, out, err);
    } catch (const std::runtime_error& error) {
        err << "Error: Runtime error exception: " << error.what() << "\n";
    } catch (const std::exception& error) {
        err << "Error: General exception: " << error.what() << "\n";
    } catch (...) {
        err << "Error: Caught an unknown exception!\n";
    }
    return 1;
}
