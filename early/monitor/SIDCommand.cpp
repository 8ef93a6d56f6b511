/*
 * Chooses a SID report from the word after the command and prints the text that SIDReports builds.
 * The word is classified before the chip pointer is examined, so the help text is available with
 * no SID attached. The audio reset is the one path that changes state, and it is handled ahead of
 * the reports.
 */
#include "monitor/SIDCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "sound/SID.h"
#include "sound/SIDReports.h"

namespace {

const char* kNotAttached = "SID not attached\n";

// These are the words that describeFilter receives as its section; "cutoff" and "audio" are left
// out because each has a report function of its own.
bool isReportSection(const std::string& word) {
    return word == "all" || word == "voice1" || word == "voice2" || word == "voice3" || word == "voices" ||
           word == "filter";
}

}  // namespace

std::string SIDCommand::summary() const { return "sid       - Show SID registers, voices, or filter state"; }

std::string SIDCommand::help() const {
    return "sid - SID chip inspection commands\n"
           "\n"
           " Usage:\n"
           "    sid all         Dump all SID registers ($D400-$D418)\n"
           "    sid voice1      Dump registers/state for Voice 1\n"
           "    sid voice2      Dump registers/state for Voice 2\n"
           "    sid voice3      Dump registers/state for Voice 3\n"
           "    sid voices      Dump summary of all 3 voices\n"
           "    sid filter      Dump filter and volume registers\n"
           "    sid audio       Dump SID audio queue / underrun health\n"
           "    sid help        Show this help page\n"
           "\n"
           " Description:\n"
           "    The 'sid' command lets you inspect the current state of the SID sound chip.\n"
           "    You can view all registers, focus on a single voice, check filter\n"
           "    configuration, or inspect SDL/SID audio-buffer health.\n"
           "\n"
           " Examples:\n"
           "    sid all         Show all register values\n"
           "    sid voice1      Inspect ADSR/waveform/regs for Voice 1\n"
           "    sid voices      Summarize the 3 voices (ADSR + envelope levels)\n"
           "    sid filter      Inspect filter cutoff/resonance and volume control\n"
           "    sid audio       Dump SID audio queue / underrun health\n"
           "    sid audio reset Reset SID audio underrun/stat counters\n"
           "    sid cutoff      Preview model-specific cutoff mapping table\n";
}

// Any word that names no report, a help word included, shows the help text; "audio" with anything but
// "reset" shows the audio report.
void SIDCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // A bare "sid" gives an empty word, which matches no report and so ends in the help text.
    const std::string word = args.size() > 1 ? args[1] : std::string();
    SID* sid = monitor.backend != nullptr ? monitor.backend->sid : nullptr;
    // Must precede the report choice, since "audio" is a report word too and "sid audio reset"
    // would otherwise print the audio report.
    if (word == "audio" && args.size() > 2 && args[2] == "reset") {
        if (sid != nullptr) sid->samples().resetAudioStats();
        std::cout << "SID audio stats reset.\n";
        return;
    }
    const bool report = isReportSection(word) || word == "cutoff" || word == "audio";
    if (!report) {
        std::cout << help();
    } else if (sid == nullptr) {
        // This test guards the branches below, which all dereference sid.
        std::cout << kNotAttached;
    } else if (word == "cutoff") {
        std::cout << SIDReports::describeCutoffTable(*sid);
    } else if (word == "audio") {
        std::cout << SIDReports::describeAudio(*sid);
    } else {
        // Despite its name, describeFilter serves the voice sections and "all" as well, selected
        // by the word passed along.
        std::cout << SIDReports::describeFilter(*sid, word);
    }
}
