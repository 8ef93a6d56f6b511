/*
 * Maps the word after "sid" to a report on the sound chip and prints it. The register, filter,
 * cutoff and audio texts come from SIDReports; the one request here that changes anything is the
 * reset of the audio statistics. A missing backend is reported by execute, a missing chip at the
 * point where a report would need it.
 */
#include "monitor/SIDCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "sound/SID.h"
#include "sound/SIDReports.h"

namespace {

const char* kNotAttached = "SID not attached\n";

// These words share one report function, which receives the word itself to pick its section. A new
// section has to be added here to get that far.
bool isSection(const std::string& word) {
    return word == "all" || word == "voice1" || word == "voice2" || word == "voice3" || word == "voices" ||
           word == "filter";
}

// Handles "sid audio" and what follows it; args is the whole line, so the subcommand is the third
// word.
void audio(SID* sid, const std::vector<std::string>& args) {
    if (args.size() < 3) {
        std::cout << (sid != nullptr ? SIDReports::describeAudio(*sid) : kNotAttached);
        return;
    }
    const std::string& word = args[2];
    if (word == "reset") {
        // Tested before samples() is reached through the pointer; the success message is printed
        // only after a real reset.
        if (sid == nullptr) {
            std::cout << kNotAttached;
            return;
        }
        sid->samples().resetAudioStats();
        std::cout << "SID audio stats reset.\n";
        return;
    }
    // A help request and an unknown word both end at the usage line; only the unknown word is
    // named first. The function is not a member, hence the qualified call.
    if (!MonitorCommand::isHelpRequest(word)) std::cout << "Unknown SID audio subcommand: " << word << "\n";
    std::cout << "Usage: sid audio [reset]\n";
}

}  // namespace

std::string SIDCommand::summary() const {
    return "sid       - Show SID registers, voices, filter, cutoff, or audio state";
}

std::string SIDCommand::help() const {
    return
        "sid - SID chip inspection commands\n"
        "\n"
        "Usage:\n"
        "    sid all             Dump all SID registers ($D400-$D418)\n"
        "    sid voice1          Dump registers/state for Voice 1\n"
        "    sid voice2          Dump registers/state for Voice 2\n"
        "    sid voice3          Dump registers/state for Voice 3\n"
        "    sid voices          Dump summary of all 3 voices\n"
        "    sid filter          Dump filter and volume registers\n"
        "    sid cutoff          Show model-specific cutoff mapping table\n"
        "    sid audio           Dump SID audio queue / underrun health\n"
        "    sid audio reset     Reset SID audio underrun/stat counters\n"
        "    sid help            Show this help page\n"
        "\n"
        "Description:\n"
        "    The 'sid' command lets you inspect the current state of the SID sound chip.\n"
        "    You can view all registers, inspect individual voices, check filter\n"
        "    configuration, preview cutoff mapping, or inspect SDL/SID audio-buffer health.\n"
        "\n"
        "Examples:\n"
        "    sid all             Show all register values\n"
        "    sid voice1          Inspect ADSR/waveform/registers for Voice 1\n"
        "    sid voices          Summarize the 3 voices\n"
        "    sid filter          Inspect filter cutoff/resonance and volume control\n"
        "    sid cutoff          Preview model-specific cutoff mapping table\n"
        "    sid audio           Dump SID audio queue / underrun health\n"
        "    sid audio reset     Reset SID audio underrun/stat counters\n";
}

void SIDCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // A bare "sid" prints the help. This comes before the backend check, so help is available
    // without a machine.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    // May be null even with a backend, so each branch that needs the chip tests it.
    SID* sid = monitor.backend->sid;
    const std::string& word = args[1];
    if (isSection(word)) {
        std::cout << (sid != nullptr ? SIDReports::describeFilter(*sid, word) : kNotAttached);
    } else if (word == "cutoff") {
        std::cout << (sid != nullptr ? SIDReports::describeCutoffTable(*sid) : kNotAttached);
    } else if (word == "audio") {
        // Passed on without a null test, because audio makes its own and can still print its usage
        // without a chip.
        audio(sid, args);
    } else {
        std::cout << "Unknown SID subcommand: " << word << "\nTry: sid help\n";
    }
}
