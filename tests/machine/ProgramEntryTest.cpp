/*
 * Checks start-up from two sides: by running the built emulator as a child process, and by calling
 * the option parser directly. The fixture gives each process test its own scratch directory, where
 * a test writes commodore.cfg, runs the binary through the shell and reads back exit status,
 * stdout and stderr. The runs are expected to end by themselves, either after --help or --version
 * or with status 1 and a message. The later tests need no process: they parse joystick texts and
 * apply a configuration to a headless computer, comparing the fields it sets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "program/Computer.h"
#include "program/ProgramOptions.h"
#include "tests/support/FifoGuard.h"
#include "tests/support/TestData.h"
#include "tests/support/Prerequisite.h"

namespace fs = std::filesystem;

namespace {

std::string romPath(const char* name) { return TestData::path("roms-free/") + name; }

// A file that cannot be opened gives an empty string, so a missing output file looks the same as a
// run that printed nothing.
std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult {
    // Stays -1 unless the shell ended normally, a value no exit status can have because those lie
    // between 0 and 255.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built emulator in its own scratch directory with the given configuration file (none
// when the text is null).
class EmulatorProcess : public ::testing::Test {
protected:
    void SetUp() override {
        binary = fs::path(BRINVALE_BINARY_DIR) / "emulator";
        // Skipping happens before dir is set, which is why TearDown tests for an empty path before
        // it removes anything.
        if (!fs::exists(binary)) SKIP_FOR_WANT_OF("the emulator, not built at " + binary.string());
        char pattern[] = "/tmp/brinvale-entry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    void writeConfig(const std::string& text) { std::ofstream(dir / "commodore.cfg") << text; }

    // The runs that use it stop before loading a ROM (--version, --help, a refused file): the names
    // are kept, never opened, so those tests need no test data.
    static std::string validConfig(const std::string& extra = "") {
        return "c64.Video.MODE=PAL\nc64.Kernal.ROM=" + unreadRom("kernal_generic.rom") +
               "\nc64.BASIC.ROM=" + unreadRom("basic_generic.rom") + "\nc64.CHAR.ROM=" +
               unreadRom("chargen_openroms.rom") + "\n" + extra;
    }
    // A relative name: run() changes into the scratch directory, where no roms-free folder exists,
    // so a run that did open it would fail.
    static std::string unreadRom(const char* name) { return std::string("roms-free/") + name; }

    // Arguments go into the command unquoted and are split by the shell, so a caller can pass none
    // or several. The 20-second limit ends a run that hangs; timeout then exits with 124, which
    // the status checks reject.
    RunResult run(const std::string& arguments) {
        // The user's settings (the window layout) go to the scratch directory, not to the tester's home.
        const std::string command = "cd '" + dir.string() + "' && env -u XDG_CONFIG_HOME HOME='" + dir.string() +
                                    "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 20 '" + binary.string() +
                                    "' " + arguments + " > out.txt 2> err.txt";
        RunResult result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(dir / "out.txt");
        result.err = slurp(dir / "err.txt");
        return result;
    }

    fs::path binary;
    fs::path dir;
};

// A first start without commodore.cfg is refused, but says where the file belongs, which ROMs it
// names and prints one to fill in: the template shipped as commodore.cfg.example.
TEST_F(EmulatorProcess, MissingConfigurationFileEndsWithStatusOneAndATemplate) {
    std::ifstream shipped(std::string(BRINVALE_SOURCE_DIR) + "/commodore.cfg.example");
    const std::string example{std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(example.empty());
    // Ties the built-in template to the shipped file byte for byte, so an edit to one needs the
    // same edit to the other.
    EXPECT_EQ(example, ProgramOptions::configTemplate());
    // Even --help and --version are refused here, so the configuration file is opened before
    // either option is acted on.
    for (const char* arguments : {"", "--help", "--version"}) {
        const RunResult result = run(arguments);
        EXPECT_EQ(result.status, 1) << arguments;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // same form is used further down.
        EXPECT_EQ(result.err.rfind("Error: Unable to open configuration file commodore.cfg exiting!\n", 0), 0u)
            << arguments;
        for (const std::string& part : {(fs::canonical(dir) / "commodore.cfg").string(), std::string("BASIC (8192 bytes)"),
                                        std::string("KERNAL (8192 bytes)"), std::string("character ROM (4096 bytes)")})
            EXPECT_NE(result.err.find(part), std::string::npos) << part << " in " << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - example.size()), example) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
    }
}

// The template filled in with the free ROMs starts the emulator.
TEST_F(EmulatorProcess, TheTemplateFilledInWithTheFreeRomsIsAccepted) {
    std::string text = ProgramOptions::configTemplate();
    // Replaces the first occurrence only. The ASSERT returns from the lambda, not from the test,
    // so a missing placeholder leaves the text as it was and the later steps still run.
    auto fill = [&text](const std::string& placeholder, const std::string& path) {
        const size_t at = text.find(placeholder);
        ASSERT_NE(at, std::string::npos) << placeholder;
        text.replace(at, placeholder.size(), path);
    };
    fill("/path/to/basic.rom", unreadRom("basic_generic.rom"));
    fill("/path/to/kernal.rom", unreadRom("kernal_generic.rom"));
    fill("/path/to/chargen.rom", unreadRom("chargen_openroms.rom"));
    writeConfig(text);
    // With --version the settings are parsed but the ROM names are not opened, so this proves that
    // the filled-in text is valid configuration, not that the ROMs load.
    const RunResult result = run("--version");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(EmulatorProcess, HelpPrintsTheCommandLineOptionsWithoutBooting) {
    writeConfig(validConfig());
    const RunResult result = run("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Command line options:\n", 0), 0u) << result.out;
    for (const char* line : {"--help", "Produce the help message", "--cartridge arg",
                             "Path and filename for cartridge to load on boot", "--tape arg", "--program arg",
                             "--version", "Print version and exit."})
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
}

TEST_F(EmulatorProcess, VersionPrintsTitleVersionSdlAndBoost) {
    writeConfig(validConfig());
    const RunResult result = run("--version");
    EXPECT_EQ(result.status, 0);
    std::istringstream lines(result.out);
    std::string title, sdl, boost, extra;
    std::getline(lines, title);
    std::getline(lines, sdl);
    std::getline(lines, boost);
    // Only the start of each line is compared, so the build stamp and the minor library versions
    // may change.
    EXPECT_EQ(title.rfind("Brinvale v0.8.2.3-alpha built ", 0), 0u) << title;
    EXPECT_EQ(sdl.rfind("SDL 2.", 0), 0u) << sdl;
    EXPECT_EQ(boost.rfind("Boost 1.", 0), 0u) << boost;
    EXPECT_FALSE(std::getline(lines, extra));
}

TEST_F(EmulatorProcess, ConfigurationErrorsEndWithTheirMessages) {
    struct Case {
        std::string config;
        std::string arguments;
        std::string expectedErrPrefix;
        std::string mustContain;
    };
    const std::string rom = unreadRom("kernal_generic.rom");
    // The joystick rows separate two failures. "W,,S,A,D" has five fields but the empty one is
    // dropped, leaving four names and the count message; "W,S,A,D,NoSuchKey" has five names,
    // passes the count and fails on the key lookup.
    const Case cases[] = {
        {"c64.Kernal.ROM=" + rom + "\nc64.BASIC.ROM=" + rom + "\nc64.CHAR.ROM=" + rom + "\n", "--help", "Error: ",
         "c64.Video.MODE"},
        {validConfig("c64.Colour=1\n"), "--help", "Unknown option encountered: ", "c64.Colour"},
        {validConfig("c64.Joy1=W,S,A,D\n"), "--help",
         "Error: Runtime error exception: Joystick config must have 5 keys: Up,Down,Left,Right,Fire\n", ""},
        {validConfig("c64.Joy2=W,,S,A,D\n"), "--version",
         "Error: Runtime error exception: Joystick config must have 5 keys: Up,Down,Left,Right,Fire\n", ""},
        {validConfig("c64.Joy1=W,S,A,D,NoSuchKey\n"), "--help",
         "Error: Runtime error exception: Invalid key name in joystick config: W,S,A,D,NoSuchKey\n", ""},
        {validConfig(), "--no-such-option", "Error: General exception: ", "no-such-option"},
        {validConfig(), "game.d64", "Error: General exception: unexpected argument 'game.d64'", "File menu"},
    };
    for (const Case& c : cases) {
        writeConfig(c.config);
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.config;
        EXPECT_EQ(result.err.rfind(c.expectedErrPrefix, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.mustContain), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.config;
    }
}

TEST_F(EmulatorProcess, RequiredKeyMessageNamesTheKey) {
    writeConfig("c64.Video.MODE=PAL\nc64.BASIC.ROM=a\nc64.CHAR.ROM=b\n");
    const RunResult result = run("--version");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error: "), std::string::npos);
    EXPECT_NE(result.err.find("c64.Kernal.ROM"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("required"), std::string::npos) << result.err;
}

TEST_F(EmulatorProcess, RomThatCannotBeLoadedEndsStartUp) {
    // The BASIC and character ROMs are real test files, so the missing Kernal is the only failure
    // whatever order they are loaded in. Running without arguments is what takes the program past
    // option handling to the ROMs.
    writeConfig("c64.Video.MODE=NTSC\nc64.Kernal.ROM=" + (dir / "missing.rom").string() +
                "\nc64.BASIC.ROM=" + romPath("basic_generic.rom") + "\nc64.CHAR.ROM=" +
                romPath("chargen_openroms.rom") + "\n");
    const RunResult result = run("");
    EXPECT_EQ(result.status, 1);
    // The message names the file, so a user who left a path of the template in sees which one.
    EXPECT_NE(result.err.find("Error: Runtime error exception: Error: Problem encountered initializing memory! "
                              "Unable to open Kernal ROM file: " + (dir / "missing.rom").string() + "\n"),
              std::string::npos)
        << result.err;
}

// A commodore.cfg or a ROM line naming a directory, a FIFO or a device ends the start at once with
// what the path is; a FIFO is never opened (the guard stands at its other end, so a regression
// fails instead of waiting for a writer).
TEST_F(EmulatorProcess, PathsThatAreNoFilesEndTheStartSayingWhatTheyAre) {
    fs::create_directory(dir / "commodore.cfg");
    RunResult result = run("--version");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Configuration file commodore.cfg is a directory\n");
    fs::remove(dir / "commodore.cfg");
    {
        FifoGuard config((dir / "commodore.cfg").string());
        EXPECT_FALSE(config.opened(FifoGuard::Step::Reads, [&] { result = run("--version"); }));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error: Configuration file commodore.cfg is not a regular file (a FIFO)\n");
    }
    // Left in place, the FIFO would be what writeConfig() opens below, and opening it for writing
    // could wait for a reader.
    fs::remove(dir / "commodore.cfg");

    const std::string folder = (dir / "folder.rom").string();
    fs::create_directory(folder);
    // One guard spans all three rows, so the directory and device rows also check that the FIFO
    // stays unopened.
    FifoGuard fifo((dir / "fifo.rom").string());
    const std::pair<std::string, std::string> roms[] = {
        {folder, " is a directory"},
        {fifo.path(), " is not a regular file (a FIFO)"},
        {"/dev/zero", " is not a regular file (a character device)"},
    };
    for (const auto& [rom, ending] : roms) {
        // The Kernal name does not exist in the scratch directory either, yet the BASIC line is
        // the one expected in the message, so the bad BASIC path must be reported first.
        writeConfig("c64.Video.MODE=PAL\nc64.Kernal.ROM=" + unreadRom("kernal_generic.rom") + "\nc64.BASIC.ROM=" + rom +
                    "\nc64.CHAR.ROM=" + unreadRom("chargen_openroms.rom") + "\n");
        EXPECT_FALSE(fifo.opened(FifoGuard::Step::Reads, [&] { result = run(""); })) << rom;
        EXPECT_EQ(result.status, 1) << rom;
        EXPECT_NE(result.err.find("Error: Runtime error exception: Error: Problem encountered initializing memory! "
                                  "Error: BASIC ROM file " + rom + ending + "\n"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(EmulatorProcess, BindingsWithBlanksAndTabsAreAccepted) {
    writeConfig(validConfig("c64.Joy1= Up ,\tDown, Left ,Right , Space\nc64.SID.Model=8580\n1541.LO.ROM=x\n"));
    const RunResult result = run("--version");
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(JoystickBindingText, ParsesFiveTrimmedKeyNames) {
    // The order is up, down, left, right, fire: W, S, A, D and Space give 26, 22, 4, 7 and 44, the
    // same as defaultBinding(1).
    const JoystickBinding binding = ProgramOptions::parseJoystickBinding(" W ,\tS,A , D,Space\t");
    EXPECT_EQ(binding, (JoystickBinding{26, 22, 4, 7, 44}));
    // Five pieces come out of the split; the empty one and the one holding just a tab are dropped
    // after trimming, leaving three.
    EXPECT_EQ(ProgramOptions::splitString("a,, b ,\t,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ProgramOptions::defaultBinding(1), (JoystickBinding{26, 22, 4, 7, 44}));
    EXPECT_EQ(ProgramOptions::defaultBinding(2), (JoystickBinding{82, 81, 80, 79, 40}));
}

TEST(JoystickBindingText, RefusesWrongCountsAndUnknownNames) {
    // After blanks are dropped these hold 0, 4, 6 and 0 names, so even the text with four commas
    // fails on the count.
    for (const char* text : {"", "W,S,A,D", "W,S,A,D,Space,Return", " , , , , "}) {
        try {
            ProgramOptions::parseJoystickBinding(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Joystick config must have 5 keys: Up,Down,Left,Right,Fire");
        }
    }
    try {
        // Fire is a role here and not a key name. With five names the count is right, so the
        // failure comes from the lookup.
        ProgramOptions::parseJoystickBinding("W,S,A,D,Fire");
        ADD_FAILURE() << "accepted an unknown key name";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid key name in joystick config: W,S,A,D,Fire");
    }
}

TEST(Configuration, AppliesKeysToTheMachine) {
    namespace po = boost::program_options;
    Computer computer{Computer::Headless{}};
    std::istringstream file("c64.Video.MODE=pal\nc64.Kernal.ROM=k\nc64.BASIC.ROM=b\nc64.CHAR.ROM=c\n"
                            "1541.LO.ROM=lo\n1571.ROM=r71\nc64.SID.Model=MOS8580\nc64.Joy2=I,K,J,L,Return\n");
    po::variables_map config;
    // The false refuses keys that are not registered: an unknown line in the text throws instead
    // of being skipped.
    po::store(po::parse_config_file(file, ProgramOptions::configFileOptions(), false), config);
    po::notify(config);
    ProgramOptions::applyConfiguration(computer, config);
    EXPECT_EQ(computer.videoMode, VideoMode::PAL);
    EXPECT_EQ(computer.timing, &MachineTiming::pal());
    EXPECT_EQ(computer.sidModel, SidModel::MOS8580);
    EXPECT_EQ(computer.romConfig.kernalRom, "k");
    EXPECT_EQ(computer.romConfig.basicRom, "b");
    EXPECT_EQ(computer.romConfig.charRom, "c");
    // One 1541 half alone is ignored.
    EXPECT_EQ(computer.romConfig.drive1541LoRom, "");
    EXPECT_EQ(computer.romConfig.drive1541HiRom, "");
    EXPECT_EQ(computer.romConfig.drive1571Rom, "r71");
    // The drive ROM path is kept in two places, and applying the configuration has to fill both.
    EXPECT_EQ(computer.components.mediaManager->drive1571Rom, "r71");
    InputManager& input = *computer.components.inputManager;
    // Index 0 is joystick 1. It has no line in the text, so it must hold its default, while
    // joystick 2 takes I, K, J, L and Return as 12, 14, 13, 15 and 40.
    EXPECT_EQ(input.bindings[0], ProgramOptions::defaultBinding(1));
    EXPECT_EQ(input.bindings[1], (JoystickBinding{12, 14, 13, 15, 40}));
}

}  // namespace
