// conformance: runs the public real-machine test programs on the whole headless machine and reports
// which pass. See docs/conformance.md.
#include <boost/program_options.hpp>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <regex>
#include <sstream>
#include <thread>

#include "conformance/BootedMachines.h"
#include "conformance/ConformanceReport.h"
#include "conformance/InvertedCharacterRom.h"
#include "conformance/NameList.h"
#include "conformance/ParallelRuns.h"
#include "conformance/PictureCheck.h"
#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RoundTripCheck.h"
#include "conformance/RunList.h"
#include "conformance/ScreenshotList.h"
#include "conformance/TextFile.h"
#include "sound/WaveformTables.h"

namespace po = boost::program_options;

namespace {

// Exit status for bad arguments, unreadable inputs and failed preparation. It differs from the 1
// that main() returns when the comparison with the expect list fails.
constexpr int kUsageError = 2;

// The cores this process may run on (a taskset's or a container's set), which the host's count ignores.
unsigned usableCores() {
    // The affinity call can fail, for one where the kernel's mask is larger than cpu_set_t. The
    // fallback may itself report 0 when the count is unknown, so the result is held to at least 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The command line's choices, holding the defaults until parseArguments() overwrites them. An
// empty string stands for an option that was not given.
struct Arguments {
    std::string folder = BRINVALE_TESTDATA_DIR "/testprogs";
    std::string roms = BRINVALE_TESTDATA_DIR "/roms-free";
    // Set by the presence of --roms, even if it names the default folder. It decides whether
    // main() puts in the test KERNAL and BASIC, and whether the needs-original list has a default.
    bool romsGiven = false;
    unsigned jobs = usableCores();
    std::string filter;
    std::string expect;
    bool onlyExpected = false;
    std::string needsOriginal;
    std::string cannotPass = BRINVALE_SOURCE_DIR "/tests/conformance/cannot-pass.txt";
    std::string diff;
    bool screen = false;
    size_t slowest = 0;
    bool roundTrip = false;
    RoundTripCheck::Options roundTripOptions;
    size_t sample = 1;
};

// Returns nothing when the arguments are unusable, after printing why; main() turns that into
// kUsageError. With --help it does not return: the process exits with 0 from here.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    po::options_description options(
        "Usage: conformance [--roms DIR] [--jobs N] [--filter REGEX] [--expect FILE] [--screen] [--diff DIR] FOLDER\n"
        "Runs the test programs FOLDER/programs.csv lists and the picture runs of FOLDER/screenshots.csv\n"
        "(default: the shared test data) and reports which pass");
    options.add_options()("help", "this text")(
        "roms", po::value<std::string>(),
        "folder with the BASIC, KERNAL and character ROMs, and a 1541 ROM where it holds one (default: the free "
        "ROMs with the test KERNAL, BASIC and DOS)")(
        "jobs", po::value<unsigned>(), "programs run at once (default: the cores this process may use)")(
        "filter", po::value<std::string>(), "run only programs whose name matches this regular expression")(
        "expect", po::value<std::string>(), "list of programs expected to pass; exit 1 when one does not")(
        "only-expected", "run only the programs the --expect list names")(
        "needs-original", po::value<std::string>(),
        "list of programs that need the original ROMs (a failure there counts as a skip; default with the "
        "default ROMs: tests/conformance/needs-original-roms.txt)")(
        "cannot-pass", po::value<std::string>(),
        "list of runs that cannot pass for a reason outside the machine and its ROMs (a failure there counts as "
        "a skip; default: tests/conformance/cannot-pass.txt)")(
        "diff", po::value<std::string>(), "write each failing picture run's pictures side by side into this folder")(
        "screen", "print the text screen of failing programs")(
        "slowest", po::value<size_t>(), "then list the N runs that took the longest, with their boot and host times")(
        "roundtrip",
        "run each run twice, the second time through three saved and loaded states, and pass it when both end "
        "alike (result, report cycle, picture, the whole machine's state)")(
        "sample", po::value<size_t>(), "run only every N-th of the selected runs")(
        "cut-only", "with --roundtrip: stop at the points but go on in the same machine (no state is saved)")(
        "roundtrip-seed", po::value<uint64_t>(),
        "with --roundtrip: stop every run at other points, chosen from this number and the run's name (default 0: "
        "the points of the name alone)")(
        "folder", po::value<std::string>(), "folder of programs.csv");
    // Lets the folder be given without its option name. The 1 allows a single such argument; a
    // second one makes the parser throw, which is caught below with the other option errors.
    po::positional_options_description positional;
    positional.add("folder", 1);
    po::variables_map values;
    try {
        po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(), values);
        po::notify(values);
    } catch (const po::error& error) {
        std::cerr << "conformance: " << error.what() << "\n" << options << '\n';
        return std::nullopt;
    }
    if (values.count("help")) {
        std::cout << options << '\n';
        std::exit(0);
    }
    if (values.count("folder")) arguments.folder = values["folder"].as<std::string>();
    if (values.count("roms")) {
        arguments.roms = values["roms"].as<std::string>();
        arguments.romsGiven = true;
    }
    // --jobs 0 becomes 1, as at least one process is needed to get through the runs.
    if (values.count("jobs")) arguments.jobs = std::max(1u, values["jobs"].as<unsigned>());
    if (values.count("filter")) arguments.filter = values["filter"].as<std::string>();
    if (values.count("expect")) arguments.expect = values["expect"].as<std::string>();
    arguments.onlyExpected = values.count("only-expected") != 0;
    // The default list belongs to the default ROMs. With --roms and no list the path stays empty,
    // so main() reads none and no failure is excused for want of the original ROMs.
    if (values.count("needs-original")) {
        arguments.needsOriginal = values["needs-original"].as<std::string>();
    } else if (!arguments.romsGiven) {
        arguments.needsOriginal = BRINVALE_SOURCE_DIR "/tests/conformance/needs-original-roms.txt";
    }
    if (values.count("cannot-pass")) arguments.cannotPass = values["cannot-pass"].as<std::string>();
    if (values.count("diff")) arguments.diff = values["diff"].as<std::string>();
    arguments.screen = values.count("screen") != 0;
    if (values.count("slowest")) arguments.slowest = values["slowest"].as<size_t>();
    arguments.roundTrip = values.count("roundtrip") != 0;
    // The round-trip options are stored whether or not --roundtrip is present; without it they
    // have no effect on a program or picture run.
    arguments.roundTripOptions.cutOnly = values.count("cut-only") != 0;
    if (values.count("roundtrip-seed")) arguments.roundTripOptions.seed = values["roundtrip-seed"].as<uint64_t>();
    // The value is the step of the sampling loop in main(), where 0 would never advance, so it is
    // raised to 1.
    if (values.count("sample")) arguments.sample = std::max<size_t>(1, values["sample"].as<size_t>());
    // main() looks names up in the expect list under --only-expected without testing that there is
    // a list. This check is what guarantees one.
    if (arguments.onlyExpected && arguments.expect.empty()) {
        std::cerr << "conformance: --only-expected needs --expect FILE\n";
        return std::nullopt;
    }
    return arguments;
}

// Runs in a worker process, a copy of the runner's: the machine for the run's fitting is booted there
// already, and puts back its state at READY before any later run.
RunOutcome runProgram(BootedMachines& machines, const std::string& folder, const ListedRun& run, bool screen,
                      bool roundTrip, const RoundTripCheck::Options& roundTripOptions = {}) {
    // The early returns that report a problem fill in just the detail and leave the status as a
    // new RunOutcome has it; the skip is the one that sets a status here.
    RunOutcome outcome;
    // The skip and error checks come before any machine is looked up, because main() prepares no
    // machine for such runs. The skip reason is tested first, so a run that has both is reported
    // as a skip.
    if (!run.settings.skipReason.empty()) {
        outcome.status = RunOutcome::Status::Skip;
        outcome.detail = run.settings.skipReason;
        return outcome;
    }
    if (!run.settings.error.empty()) {
        outcome.detail = run.settings.error;
        return outcome;
    }
    std::string error;
    // The runner is borrowed from the machines and must not be deleted here. When it is null, the
    // reason is in the error text.
    ProgramRunner* const runner = machines.find(run.settings, error);
    if (runner == nullptr) {
        outcome.detail = error;
        return outcome;
    }
    if (roundTrip) {
        // Stays empty for a cartridge that runs alone: there is no program file to read, and its
        // path may be a folder. In the other case an empty image is a failure, reported before the
        // round trip begins.
        std::optional<ProgramImage> image;
        if (!run.settings.fromPowerOn) {
            const std::optional<std::string> file = text_file::read(folder + "/" + run.path);
            if (file) image = ProgramImage::fromPrg({file->begin(), file->end()}, error);
            if (!image) {
                outcome.detail = "cannot read the program " + error;
                return outcome;
            }
        }
        // Returns before the steps for a program that hangs on purpose, so the watchForHang() and
        // expectNoReport() calls below apply to plain runs.
        return RoundTripCheck::program(*runner, run, image, roundTripOptions);
    }
    if (run.settings.fromPowerOn) {
        // The watch has to be set before the run starts, here and in the branch for a placed
        // program. The other half of the handling is expectNoReport(), applied below once the
        // outcome is there.
        if (run.settings.expectTimeout) runner->watchForHang();
        outcome = runner->runAlone(run.budget, screen);
    } else {
        const std::optional<std::string> file = text_file::read(folder + "/" + run.path);
        if (!file) {
            outcome.detail = "cannot read the program";
            return outcome;
        }
        const std::optional<ProgramImage> image = ProgramImage::fromPrg({file->begin(), file->end()}, error);
        if (!image) {
            outcome.detail = "not a program: " + error;
            return outcome;
        }
        if (run.settings.expectTimeout) runner->watchForHang();
        outcome = runner->run(*image, run.budget, screen);
    }
    // Done last, on the finished outcome, since for these runs the missing report is the pass.
    if (run.settings.expectTimeout) outcome.expectNoReport();
    return outcome;
}

// Where the time goes: the runs that took longest, and what booting cost.
void printSlowest(const std::vector<ListedRun>& runs, const std::vector<size_t>& selected,
                  const std::vector<std::optional<RunOutcome>>& outcomes, double bootSeconds, size_t count) {
    // Holds positions in `outcomes`, which are also positions in `selected`; the run itself takes
    // a second lookup. With `selected` {4, 9}, position 1 is run 9 of the list. Each outcome is
    // dereferenced below, so all jobs must have delivered theirs before this is called.
    std::vector<size_t> order(outcomes.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that runs which took equally long stay in list order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return outcomes[a]->seconds > outcomes[b]->seconds; });
    double total = 0;
    for (const std::optional<RunOutcome>& outcome : outcomes) total += outcome->seconds;
    char line[160];
    std::snprintf(line, sizeof line, "\nhost seconds of all runs: %.1f; booting the machines they start from: %.2f\n",
                  total, bootSeconds);
    std::cout << line;
    std::cout << "   seconds      C64 cycles  run\n";
    // The smaller of the two counts, as --slowest may ask for more runs than were made.
    for (size_t i = 0; i < std::min(count, order.size()); ++i) {
        const RunOutcome& outcome = *outcomes[order[i]];
        std::snprintf(line, sizeof line, "%10.2f %15llu  ", outcome.seconds,
                      static_cast<unsigned long long>(outcome.cycles));
        // The name goes straight to the stream and not through the fixed buffer, as a path with
        // its options can be of any length.
        std::cout << line << runs[selected[order[i]]].name() << '\n';
    }
}

}  // namespace

// Works in a fixed order: read and check the inputs, select the runs, boot the machines they need,
// then hand the jobs to worker processes and print the outcomes. What the workers share must be
// built before ParallelRuns::run(), because each of them starts as a copy of this process. Input
// errors are found before the first boot, so a mistyped path costs no waiting.
int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) return kUsageError;
    std::string error;
    std::optional<RomSet> roms = RomSet::inFolder(arguments->roms, error);
    if (!roms) {
        std::cerr << "conformance: " << error << '\n';
        return kUsageError;
    }
    // The free KERNAL with the original's entry points and the free BASIC with the original's
    // signature, built beside the runner (docs/conformance.md).
    if (!arguments->romsGiven) {
        roms->kernal = BRINVALE_TEST_KERNAL;
        roms->basic = BRINVALE_TEST_BASIC;
        // They are made from the free ROMs only where CMake found them when it configured.
        for (const std::string& made : {roms->kernal, roms->basic}) {
            if (!std::filesystem::exists(made)) {
                std::cerr << "conformance: " << made << " is not built: configure the build with the test data "
                          << "there (BRINVALE_TESTDATA_DIR) or give --roms\n";
                return kUsageError;
            }
        }
    }
    // The drive runs' 1541 takes the DOS a given folder holds, else the runner's own test DOS.
    if (roms->drive.empty()) roms->drive = BRINVALE_TEST_DOS;
    const std::string listPath = arguments->folder + "/programs.csv";
    const std::optional<std::string> listText = text_file::read(listPath);
    if (!listText) {
        std::cerr << "conformance: cannot read '" << listPath << "'\n";
        return kUsageError;
    }
    // One malformed line refuses the whole list, so a run cannot drop out unnoticed.
    std::optional<std::vector<ListedRun>> runs = RunList::parse(*listText, error);
    if (!runs) {
        std::cerr << "conformance: " << listPath << ": " << error << '\n';
        return kUsageError;
    }
    // The picture runs follow the programs; a folder without a picture list has none.
    const std::string pictureListPath = arguments->folder + "/screenshots.csv";
    // A missing picture list is accepted and leaves this empty; one that is there but malformed
    // ends the runner.
    std::vector<PictureRun> pictures;
    if (const std::optional<std::string> pictureText = text_file::read(pictureListPath)) {
        std::optional<std::vector<PictureRun>> parsed = ScreenshotList::parse(*pictureText, error);
        if (!parsed) {
            std::cerr << "conformance: " << pictureListPath << ": " << error << '\n';
            return kUsageError;
        }
        pictures = std::move(*parsed);
    }
    // Marks where the programs end and the pictures begin in the joined list. With 3 programs and
    // 2 pictures, indices 0 to 2 are programs, and 3 and 4 are pictures[0] and pictures[1].
    const size_t programCount = runs->size();
    for (const PictureRun& picture : pictures) runs->push_back(picture.run);
    // Null means the index is a program's. The pointer goes into `pictures` and the jobs keep it,
    // so that vector must not be changed from here on.
    const auto pictureOf = [&](size_t index) -> const PictureRun* {
        return index >= programCount ? &pictures[index - programCount] : nullptr;
    };
    // Remains empty without --expect, which later means no comparison and exit status 0. A list
    // that was asked for but cannot be read ends the runner.
    std::optional<NameList> expected;
    if (!arguments->expect.empty() && !(expected = NameList::read(arguments->expect, error))) {
        std::cerr << "conformance: " << error << '\n';
        return kUsageError;
    }
    NameList needsOriginal;
    if (!arguments->needsOriginal.empty()) {
        // With the default ROMs, a list whose path ends in the default file name may be missing:
        // no run is then excused by it. With --roms, or under another name, failing to read it is
        // an error.
        std::optional<NameList> list = NameList::read(arguments->needsOriginal, error);
        if (list) {
            needsOriginal = *list;
        } else if (arguments->romsGiven || !arguments->needsOriginal.ends_with("needs-original-roms.txt")) {
            std::cerr << "conformance: " << error << '\n';
            return kUsageError;
        }
    }

    NameList cannotPass;
    if (!arguments->cannotPass.empty()) {
        // The same tolerance as for the list above, but it does not depend on the ROMs, as this
        // default applies with any set.
        std::optional<NameList> list = NameList::read(arguments->cannotPass, error);
        if (list) {
            cannotPass = *list;
        } else if (!arguments->cannotPass.ends_with("cannot-pass.txt")) {
            std::cerr << "conformance: " << error << '\n';
            return kUsageError;
        }
    }
    // Made before the runs, so that a folder that cannot be created is reported at once and not
    // after the work is done. A folder that exists already is no error.
    if (!arguments->diff.empty()) {
        std::error_code made;
        std::filesystem::create_directories(arguments->diff, made);
        if (made) {
            std::cerr << "conformance: cannot make the folder '" << arguments->diff << "': " << made.message() << '\n';
            return kUsageError;
        }
    }

    std::regex filter;
    try {
        // Compiled once, ahead of the loop, so that a bad expression is reported as a usage error.
        // An empty filter compiles too, but the loop does not apply it.
        filter = std::regex(arguments->filter);
    } catch (const std::regex_error& regexError) {
        std::cerr << "conformance: --filter: " << regexError.what() << '\n';
        return kUsageError;
    }
    // Indices into the joined list, in ascending order. Jobs and outcomes are later numbered by
    // position in this vector, so it must keep its order and length once the jobs are made.
    std::vector<size_t> selected;
    for (size_t i = 0; i < runs->size(); ++i) {
        const std::string name = (*runs)[i].name();
        // The expression is searched for anywhere in the name, options included, so it needs
        // anchors to match a whole path.
        if (!arguments->filter.empty() && !std::regex_search(name, filter)) continue;
        if (arguments->onlyExpected && !expected->contains(name)) continue;
        selected.push_back(i);
    }
    if (arguments->sample > 1) {
        std::vector<size_t> sampled;
        // Counts through the runs left after the filters, not through the whole list. With
        // --sample 3 and 10 selected runs, positions 0, 3, 6 and 9 are kept.
        for (size_t i = 0; i < selected.size(); i += arguments->sample) sampled.push_back(selected[i]);
        selected = std::move(sampled);
    }

    // Every worker is a forked copy of this process. The SID's waveform tables are built on first use and
    // never change, so building them here once spares each run that work.
    WaveformTables::forModel(0);
    // So is each fitting's booted machine, built here once before the first fork: a run starts from
    // the copy or from the state the copy saved at READY, never from a boot of its own.
    const auto preparing = std::chrono::steady_clock::now();
    BootedMachines machines(*roms, arguments->folder);
    // The picture runs' machines (their own character ROM), and the second ones: the same but for a
    // character ROM with every glyph inverted.
    const RomSet pictureRoms{roms->basic,      roms->kernal, roms->pictureCharacters, roms->pictureCharacters,
                             roms->drive, roms->driveHigh};
    // These three stay empty until a picture run that can be run turns up, which spares a
    // selection of programs their boots. They live in main() because the picture jobs refer to
    // them until the last one is done.
    std::optional<BootedMachines> pictureMachines;
    std::optional<InvertedCharacterRom> invertedRom;
    std::optional<BootedMachines> invertedMachines;
    for (const size_t index : selected) {
        const ListedRun& run = (*runs)[index];
        // Such a run gets its outcome without a machine, so none is booted for it.
        if (!run.settings.skipReason.empty() || !run.settings.error.empty()) continue;
        if (pictureOf(index) == nullptr) {
            machines.prepare(run.settings);
            continue;
        }
        // True for the first usable picture run alone. The inverted machines are the last of the
        // three to be set, so once they exist the others do too.
        if (!invertedMachines) {
            invertedRom = InvertedCharacterRom::make(pictureRoms.characters, error);
            if (!invertedRom) {
                std::cerr << "conformance: " << error << '\n';
                return kUsageError;
            }
            pictureMachines.emplace(pictureRoms, arguments->folder);
            invertedMachines.emplace(RomSet{roms->basic, roms->kernal, invertedRom->path(), invertedRom->path(),
                                            roms->drive, roms->driveHigh},
                                     arguments->folder);
        }
        // A picture run needs its fitting in both sets, so the two are prepared together.
        pictureMachines->prepare(run.settings);
        invertedMachines->prepare(run.settings);
    }
    // Without a usable picture run the second set is null and the ordinary machines stand in for
    // the first. The picture runs left are then ones with a skip reason or an error.
    const PictureCheck pictureCheck(pictureMachines ? &*pictureMachines : &machines,
                                    invertedMachines ? &*invertedMachines : nullptr, arguments->folder, arguments->diff);
    // Taken before the jobs start, so it covers the boots and the making of the inverted ROM but
    // no run.
    const double bootSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - preparing).count();

    // A picture run uses its whole budget twice; a program stops at its report.
    const auto cost = [&](size_t index) { return (*runs)[index].budget * (pictureOf(index) ? 2 : 1); };
    // A round trip runs a run twice, and a differing one up to twice more to find its point.
    const double timeFactor = arguments->roundTrip ? 4.0 : 1.0;
    // One job is added for each selected run on every path through the loop, in the same order, so
    // job i belongs to selected[i].
    std::vector<ParallelRuns::Job> jobs;
    for (const size_t index : selected) {
        // A hang guard only: the machine runs many times faster than a real one.
        const double limit = timeFactor * (60.0 + static_cast<double>(cost(index)) / 1e6);
        if (const PictureRun* picture = pictureOf(index)) {
            if (arguments->roundTrip) {
                // The pointer is captured by value because it ends with this pass of the loop,
                // while the job is called later. What is captured by reference belongs to main()
                // and outlives the jobs.
                jobs.push_back({[&, picture] {
                                    // The picture machines may not exist if no picture run was
                                    // usable, so they must not be dereferenced for a skipped or
                                    // wrongly listed one. runProgram() answers those in its first
                                    // checks, before it touches a machine.
                                    if (!picture->run.settings.skipReason.empty() || !picture->run.settings.error.empty()) {
                                        return runProgram(machines, arguments->folder, picture->run, false, false);
                                    }
                                    return RoundTripCheck::picture(*pictureMachines, arguments->folder, *picture,
                                                                   arguments->roundTripOptions);
                                },
                                limit});
                continue;
            }
            jobs.push_back({[&pictureCheck, picture] { return pictureCheck.run(*picture); }, limit});
            continue;
        }
        // The index is copied for the same reason as the picture pointer: a reference to it would
        // dangle by the time the job is called.
        jobs.push_back({[&, index] {
                            return runProgram(machines, arguments->folder, (*runs)[index], arguments->screen,
                                              arguments->roundTrip, arguments->roundTripOptions);
                        },
                        limit});
    }
    // The longest runs first keep every process busy to the end; lines still come in list order.
    std::vector<size_t> launchOrder(jobs.size());
    std::iota(launchOrder.begin(), launchOrder.end(), 0);
    std::stable_sort(launchOrder.begin(), launchOrder.end(),
                     [&](size_t a, size_t b) { return cost(selected[a]) > cost(selected[b]); });

    ConformanceReport report(std::cout, arguments->screen);
    // An empty entry means that job has not delivered yet, which is what holds back the printing
    // below.
    std::vector<std::optional<RunOutcome>> outcomes(jobs.size());
    size_t nextToPrint = 0;
    // Called with outcomes in the order they arrive, and prints them in list order. If jobs finish
    // as 2, 0, 1, then 2 is held, 0 is printed at once, and the arrival of 1 releases both 1 and
    // 2.
    ParallelRuns::run(jobs, launchOrder, arguments->jobs, [&](size_t job, const RunOutcome& outcome) {
        outcomes[job] = outcome;
        while (nextToPrint < outcomes.size() && outcomes[nextToPrint]) {
            const ListedRun& run = (*runs)[selected[nextToPrint]];
            // Hides the callback's parameter on purpose of the loop: the run printed here may be
            // an earlier arrival than the one just delivered.
            const RunOutcome& outcome = *outcomes[nextToPrint];
            // Left empty for a run whose result counts as it is. A run named in both lists gets
            // the needs-original reason, as that list is asked first.
            std::string exempt;
            // A round trip holds a run against itself: whether it passes here does not matter.
            if (arguments->roundTrip) {
            } else if (needsOriginal.contains(run.name())) {
                exempt = "needs the original ROMs: " + needsOriginal.noteFor(run.name());
            } else if (cannotPass.contains(run.name())) {
                exempt = (outcome.picture ? "cannot match here: " : "cannot pass here: ") + cannotPass.noteFor(run.name());
            }
            report.add(run, outcome, exempt);
            ++nextToPrint;
        }
    });
    report.printSummary();
    if (arguments->slowest > 0) printSlowest(*runs, selected, outcomes, bootSeconds, arguments->slowest);

    // Without an expect list the status is 0 even when runs fail; the report is then the whole
    // result.
    if (!expected) return 0;
    // Takes the names of all listed runs, not just the selected ones, so that an expected run left
    // out by a filter still counts as known.
    std::vector<std::string> known;
    for (const ListedRun& run : *runs) known.push_back(run.name());
    const NameList::Difference difference = expected->compare(report.results(), known);
    for (const std::string& name : difference.newPasses) std::cout << "new pass (not in the expect list): " << name << '\n';
    for (const std::string& name : difference.unknown) std::cout << "expected but not in the program list: " << name << '\n';
    for (const std::string& name : difference.notPassing) std::cout << "expected to pass but did not: " << name << '\n';
    return difference.failed() ? 1 : 0;
}
