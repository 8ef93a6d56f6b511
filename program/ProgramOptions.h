#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "machine/JoystickBinding.h"

class Computer;
class IO;

// The program's entry: "commodore.cfg" in the working directory, the command line, and the last
// line of error reporting.
class ProgramOptions {
public:
    static constexpr const char* kConfigFile = "commodore.cfg";

    // The whole program: builds the machine, configures it and boots it; returns the exit status.
    static int runMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    static boost::program_options::options_description configFileOptions();
    static boost::program_options::options_description commandLineOptions();

    // Applies a parsed configuration to the machine in the fixed order of its keys.
    static void applyConfiguration(Computer& computer, const boost::program_options::variables_map& config);

    // "Up,Down,Left,Right,Fire" as SDL key names; throws std::runtime_error on a bad binding.
    static JoystickBinding parseJoystickBinding(const std::string& text);
    // Pieces between commas, trimmed of blanks and tabs; empty pieces dropped.
    static std::vector<std::string> splitString(const std::string& text);

    static JoystickBinding defaultBinding(int port);
    static std::string versionText();
    // A commodore.cfg to fill in; commodore.cfg.example at the root of the source tree holds the same.
    static const char* configTemplate();
    // What a first start without commodore.cfg is told: where the file belongs, what it names, and
    // the template.
    static void explainMissingConfig(std::ostream& err);

    // Points the window's layout at the user's settings folder (WindowLayoutFile), saying on `err`
    // when it cannot be kept; nothing for a machine without a window.
    static void keepWindowLayout(IO& io, std::ostream& err);

private:
    static int configureAndBoot(Computer& computer, int argc, const char* const* argv, std::ostream& out,
                                std::ostream& err);
};
