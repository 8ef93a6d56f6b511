#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// The program of the core this test binary links, run as a process in a scratch directory of its
// own with a "commodore.cfg" the test writes.
class ProgramProcess {
public:
#ifdef BRINVALE_EARLY
    static constexpr const char* kProgram = "emulator-early";
#else
    static constexpr const char* kProgram = "emulator";
#endif

    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };

    ProgramProcess() {
        char pattern[] = "/tmp/brinvale-program-XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir = pattern;
    }
    ~ProgramProcess() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    static std::filesystem::path binary() { return std::filesystem::path(BRINVALE_BINARY_DIR) / kProgram; }
    // Every run here reads the configuration but loads no ROM (--version, a refused file): the ROMs'
    // names are kept, never opened, so these tests need no test data.
    static std::string validConfig(const std::string& extra = "") {
        return "c64.Video.MODE=PAL\nc64.Kernal.ROM=kernal.rom\nc64.BASIC.ROM=basic.rom\nc64.CHAR.ROM=chargen.rom\n" + extra;
    }

    void writeConfig(const std::string& text) const { std::ofstream(dir / "commodore.cfg") << text; }

    // `environment` ("NAME=value ...") comes after the defaults, which keep the user's settings (the
    // window layout) in the scratch directory, never in the home of whoever runs the tests.
    Result run(const std::string& arguments, int seconds = 20, const std::string& environment = "") const {
        const std::string command = "cd '" + dir.string() + "' && env -u XDG_CONFIG_HOME HOME='" + dir.string() +
                                    "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + environment + " timeout " +
                                    std::to_string(seconds) + " '" + binary().string() + "' " + arguments +
                                    " > out.txt 2> err.txt";
        Result result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(dir / "out.txt");
        result.err = slurp(dir / "err.txt");
        return result;
    }

    std::filesystem::path dir;

private:
    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
