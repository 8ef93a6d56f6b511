/*
 * Reads a text list of test runs, one "path,cycles[,options]" to a line, into ListedRun records.
 * parse() splits each line, has settingsFor() translate the option words into machine settings,
 * and then has placeMedia() use the run's path to settle the drive, the power-on start and the
 * media paths. A malformed line stops the whole parse, whereas a bad or unsupported option is only
 * noted in that run's settings as an error or a skip reason.
 */
#include "conformance/RunList.h"

#include "conformance/TextFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <utility>

namespace {

using text_file::fields;

constexpr std::string_view kCartridgeOption = "mountcrt:";
// The disk images the 1541 takes; a P64 holds flux pulses, which its surface does not read.
constexpr std::string_view kDiskOptions[] = {"mountd64:", "mountg64:"};
constexpr std::string_view kPulseDiskOption = "mountp64:";
// The folders whose programs talk to a 1541 on the bus (README.md of the test data, and the
// fuxxortest readme: its drive check "fails without true drive emulation").
constexpr std::string_view kDriveFolders[] = {"drive/", "vdrive/", "general/fuxxortest/"};

// A name that stays inside the folder it is looked up in: no absolute path, no step up, no empty step.
bool staysInFolder(std::string_view name) {
    // The check for a trailing slash is needed here, since the loop would accept "a/": after the
    // step "a" nothing is left and it ends.
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        const std::string_view step = name.substr(0, slash);
        // Looks at the text alone, not at the disk. "sub/game.d64" passes; "../game.d64" and
        // "sub//game.d64" do not.
        if (step.empty() || step == "." || step == "..") return false;
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    }
    return true;
}

}  // namespace

uint8_t RunList::reuCodeFor(std::string_view option) {
    // Model codes 1-8 are 128 KB doubling up to 16 MB.
    static constexpr std::array<std::string_view, 8> kSizes = {"reu128k", "reu256k", "reu512k", "reu1m",
                                                               "reu2m",   "reu4m",   "reu8m",   "reu16m"};
    // The whole word must match, so "reu1m" and "reu16m" are not confused. "reu512k" is at index 2
    // and gives code 3; 0 is left to mean that the option is no memory size.
    for (size_t i = 0; i < kSizes.size(); ++i) {
        if (option == kSizes[i]) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

// Options apply from left to right, so of two that set the same field the later one wins. An error
// does not stop the scan, and no later option clears it.
RunSettings RunList::settingsFor(std::string_view options) {
    RunSettings settings;
    for (std::string_view option : fields(options)) {
        if (option.empty()) continue;
        if (option == "vicii-pal") {
            settings.video = VideoMode::PAL;
        } else if (option == "vicii-ntsc") {
            settings.video = VideoMode::NTSC;
        } else if (option == "sid-old") {
            settings.sid = SidModel::MOS6581;
        } else if (option == "sid-new") {
            settings.sid = SidModel::MOS8580;
        } else if (const uint8_t code = reuCodeFor(option); code != 0) {
            settings.reuCode = code;
        } else if (std::any_of(std::begin(kDiskOptions), std::end(kDiskOptions),
                               [&](std::string_view prefix) { return option.starts_with(prefix); })) {
            // The prefixes share the form "name:", so cutting after the first colon serves them
            // all: "mountg64:a.g64" leaves "a.g64".
            settings.disk = std::string(option.substr(option.find(':') + 1));
            if (settings.disk.empty()) settings.error = std::string(option) + " names no disk image";
        } else if (option.starts_with(kPulseDiskOption)) {
            settings.skipReason = "P64 flux images are not read: the drive's surface holds bits, not pulses";
        } else if (option.starts_with(kCartridgeOption)) {
            settings.cartridge = std::string(option.substr(kCartridgeOption.size()));
            if (settings.cartridge.empty()) settings.error = "mountcrt: names no cartridge file";
        } else if (option == "expect:timeout") {
            settings.expectTimeout = true;
        } else if (option == "vicii-old" || option == "cia-old" || option == "cia-4485") {
            // The machine has the original VIC-II and 6526; the late 6526 batch is simply run (and
            // expected to fail).
        } else if (option == "vicii-new") {
            settings.skipReason = "needs the 8565 VIC-II, which is not modelled";
        } else if (settings.skipReason.empty()) {
            settings.skipReason = "unknown option " + std::string(option);
        }
    }
    return settings;
}

// Matches only at the start of the path, and the slash in each entry keeps a folder such as
// "drivers/" from counting as "drive/".
bool RunList::hasDrive(std::string_view path) {
    return std::any_of(std::begin(kDriveFolders), std::end(kDriveFolders),
                       [&](std::string_view folder) { return path.starts_with(folder); });
}

// Needs the result of settingsFor() and must run once per run, as a second call would put the
// folder in front of the names again.
void RunList::placeMedia(std::string_view path, RunSettings& settings) {
    settings.fromPowerOn = path.ends_with('/');
    // Set before the early returns, so these two flags hold even for a run with an error. A
    // mounted disk needs the drive wherever the program lies.
    settings.drive = hasDrive(path) || !settings.disk.empty();
    if (!settings.error.empty()) return;
    if (settings.cartridge.empty() && settings.fromPowerOn) {
        settings.error = "a folder is run only with a cartridge (mountcrt:FILE)";
        return;
    }
    const size_t slash = path.rfind('/');
    // Keeps the slash: "drive/x/test.prg" with the disk "a.d64" becomes "drive/x/a.d64". A path
    // without a slash gives an empty folder and leaves the name as it is.
    const std::string_view folder = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
    // The pairs hold pointers, so the new path is written straight into settings.
    for (auto [file, what] : {std::pair{&settings.cartridge, "cartridge"}, std::pair{&settings.disk, "disk image"}}) {
        if (file->empty()) continue;
        if (!staysInFolder(*file)) {
            settings.error = std::string(what) + " '" + *file + "' is not a file in the program's folder";
            return;
        }
        *file = std::string(folder) + *file;
    }
}

std::optional<std::vector<ListedRun>> RunList::parse(std::string_view text, std::string& error) {
    std::vector<ListedRun> runs;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const std::string_view line = text_file::takeLine(text);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> parts = fields(line);
        uint64_t budget = 0;
        const std::string_view cycles = parts.size() > 1 ? parts[1] : std::string_view{};
        const auto [rest, status] = std::from_chars(cycles.data(), cycles.data() + cycles.size(), budget);
        // The number must fill its whole field: "100x", an empty field and a value too large for
        // 64 bits are all refused.
        if (parts[0].empty() || cycles.empty() || status != std::errc{} || rest != cycles.data() + cycles.size()) {
            error = "line " + std::to_string(lineNumber) + ": expected path,cycles[,options]";
            return std::nullopt;
        }
        ListedRun run;
        run.path = std::string(parts[0]);
        run.budget = budget;
        for (size_t i = 2; i < parts.size(); ++i) {
            if (parts[i].empty()) continue;
            // Joins the options again with single commas and drops empty ones, so "a,,b" is stored
            // as "a,b".
            if (!run.options.empty()) run.options += ',';
            run.options += parts[i];
        }
        run.settings = settingsFor(run.options);
        placeMedia(run.path, run.settings);
        runs.push_back(std::move(run));
    }
    return runs;
}
