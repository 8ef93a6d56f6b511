/*
 * Hands job indexes to forked children over pipes and collects their outcomes in a single poll
 * loop. The jobs themselves are not sent: a child has them from the fork, so an index is enough.
 * An answer comes back as length, newline and encoded outcome, gathers in the worker's buffer
 * until whole, and is then decoded and passed to the caller's callback. A child's end shows as end
 * of file on its answer pipe, and whether it still held a job at that moment tells a lost run from
 * an ordinary exit.
 */
#include "conformance/ParallelRuns.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// A child process serving jobs: it reads a job's index on `commands` and answers on `answers` with
// the outcome's length, a newline and the outcome.
struct Worker {
    pid_t pid = -1;
    // The parent's write end; -1 once it has been closed to let an idle child finish.
    int commands = -1;
    int answers = -1;
    // The index of the job the child is working on; empty once its answer has been taken and no
    // other job was given.
    std::optional<size_t> job;
    // The maximum means no limit, since the clock does not get past it.
    Clock::time_point deadline = Clock::time_point::max();
    // Bytes read but not yet taken as an answer; one may arrive in several pieces.
    std::string received;
    bool killedForTime = false;
};

// A pipe may take fewer bytes than offered and a signal may interrupt the call, so it goes on
// until all are written; false means the other end can no longer be written to.
bool writeAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// False on an error and also on end of file, which is how a child learns that the parent has
// closed its command pipe.
bool readAll(int fd, char* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The child's whole life: it leaves through _exit, so it does not return into the parent's code it
// was forked from, and exit handlers and stdio buffers copied from the parent are not run or
// flushed a second time.
[[noreturn]] void serve(const std::vector<ParallelRuns::Job>& jobs, int commands, int answers) {
    size_t index = 0;
    while (readAll(commands, reinterpret_cast<char*>(&index), sizeof index)) {
        RunOutcome outcome;
        try {
            // An index out of range throws here too and so comes back as an error outcome.
            outcome = jobs.at(index).work();
        } catch (const std::exception& error) {
            outcome.status = RunOutcome::Status::Error;
            outcome.detail = error.what();
        }
        const std::string text = ParallelRuns::encode(outcome);
        // The length in front lets the parent find the end of an outcome whose text contains
        // newlines itself.
        const std::string framed = std::to_string(text.size()) + "\n" + text;
        if (!writeAll(answers, framed.data(), framed.size())) break;
    }
    ::_exit(0);
}

Worker startWorker(const std::vector<ParallelRuns::Job>& jobs, const std::vector<Worker>& others) {
    int commands[2];
    int answers[2];
    if (::pipe(commands) != 0) throw std::runtime_error("cannot create a pipe for a run");
    if (::pipe(answers) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        throw std::runtime_error("cannot create a pipe for a run");
    }
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start a process for a run");
    if (pid == 0) {
        // The other children's pipe ends stay with the parent only, or their ends would not be seen.
        for (const Worker& other : others) {
            ::close(other.commands);
            ::close(other.answers);
        }
        ::close(commands[1]);
        ::close(answers[0]);
        // Does not return, so the code below runs in the parent only.
        serve(jobs, commands[0], answers[1]);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    Worker worker;
    worker.pid = pid;
    worker.commands = commands[1];
    worker.answers = answers[0];
    return worker;
}

// The outcome of a job whose child ended without answering.
RunOutcome lostRun(Worker& worker) {
    ::close(worker.commands);
    ::close(worker.answers);
    // The wait both reaps the child and gives the status that tells a crash from a plain exit.
    int status = 0;
    ::waitpid(worker.pid, &status, 0);
    RunOutcome outcome;
    // Tested before the signal, because a child killed for its time also ends by one and would be
    // reported as a crash.
    if (worker.killedForTime) {
        outcome.detail = "no answer within its time limit (killed)";
    } else if (WIFSIGNALED(status)) {
        outcome.detail = "the machine crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    } else {
        outcome.detail = "the run ended without an outcome";
    }
    return outcome;
}

// A whole answer at the front of `received`, taken off it.
std::optional<std::string> takeAnswer(std::string& received) {
    const size_t newline = received.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    size_t length = 0;
    for (size_t i = 0; i < newline; ++i) length = length * 10 + static_cast<size_t>(received[i] - '0');
    // Not all there yet: the buffer stays untouched and the next read adds to it. With "5\nhel"
    // the newline is at 1 and 7 bytes are needed, but only 5 are present.
    if (received.size() < newline + 1 + length) return std::nullopt;
    std::string answer = received.substr(newline + 1, length);
    received.erase(0, newline + 1 + length);
    return answer;
}

}  // namespace

std::string ParallelRuns::encode(const RunOutcome& outcome) {
    std::string detail = outcome.detail;
    // The decoder reads the detail as one line, so a newline in it would push its remainder into
    // the screen text. The screen comes last and may hold newlines, as everything left over
    // belongs to it.
    for (char& c : detail) {
        if (c == '\n') c = ' ';
    }
    return std::to_string(static_cast<int>(outcome.status)) + " " + std::to_string(outcome.value) + " " +
           std::to_string(outcome.cycles) + " " + std::to_string(outcome.seconds) + " " +
           std::to_string(outcome.picture ? 1 : 0) + " " + std::to_string(outcome.differingPixels) + " " +
           std::to_string(outcome.firstX) + " " + std::to_string(outcome.firstY) + "\n" + detail + "\n" + outcome.screen;
}

RunOutcome ParallelRuns::decode(const std::string& text) {
    RunOutcome outcome;
    std::istringstream in(text);
    int status = 0;
    unsigned value = 0;
    int picture = 0;
    // The status is range-checked before it is cast to the enumeration.
    if (!(in >> status >> value >> outcome.cycles >> outcome.seconds >> picture >> outcome.differingPixels >>
          outcome.firstX >> outcome.firstY) ||
        status < 0 || status > static_cast<int>(RunOutcome::Status::Error)) {
        outcome.detail = "the run sent an outcome that cannot be read";
        return outcome;
    }
    outcome.status = static_cast<RunOutcome::Status>(status);
    outcome.value = static_cast<uint8_t>(value);
    outcome.picture = picture != 0;
    // Skips the newline after the numbers; without this the detail would be read as an empty line.
    in.ignore(1);
    std::getline(in, outcome.detail);
    std::ostringstream rest;
    rest << in.rdbuf();
    outcome.screen = rest.str();
    return outcome;
}

void ParallelRuns::run(const std::vector<Job>& jobs, const std::vector<size_t>& launchOrder, unsigned parallel,
                       const Done& done) {
    // With 0 no worker would ever start and the loop below would not end.
    if (parallel == 0) parallel = 1;
    // A child that died before reading its job must not take this process with it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    std::vector<Worker> workers;
    size_t next = 0;
    // Advances the launch position, so callers check first that a job is left. The deadline starts
    // here, when the job is handed over, and not when the child was started.
    const auto giveJob = [&](Worker& worker) {
        const size_t index = launchOrder[next++];
        worker.job = index;
        worker.killedForTime = false;
        worker.deadline = Clock::time_point::max();
        if (jobs[index].timeLimitSeconds > 0) {
            worker.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(jobs[index].timeLimitSeconds));
        }
        // A child that cannot take it has died: its end shows on its answer pipe.
        writeAll(worker.commands, reinterpret_cast<const char*>(&index), sizeof index);
    };
    // Goes on after the last job is handed out until the last child has been reaped.
    while (next < launchOrder.size() || !workers.empty()) {
        while (workers.size() < parallel && next < launchOrder.size()) {
            workers.push_back(startWorker(jobs, workers));
            giveJob(workers.back());
        }
        // Built anew each round, so that entry i belongs to worker i. The poll gives up after 200
        // ms, which lets deadlines be checked while no child answers.
        std::vector<pollfd> watched;
        for (const Worker& worker : workers) watched.push_back({worker.answers, POLLIN, 0});
        ::poll(watched.data(), watched.size(), 200);
        const Clock::time_point now = Clock::now();
        // Backwards, because erasing worker i shifts only those after it, which are already done;
        // the lower ones still match their poll entries.
        for (size_t i = workers.size(); i-- > 0;) {
            Worker& worker = workers[i];
            bool ended = false;
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                // One read a round is enough: what remains in the pipe makes the next poll return
                // at once. Data sent before a child died is read before the end of file shows.
                const ssize_t n = ::read(worker.answers, buffer, sizeof buffer);
                if (n > 0) {
                    worker.received.append(buffer, static_cast<size_t>(n));
                } else {
                    ended = true;
                }
            }
            // Runs before the deadline check, so an answer that is complete in this round counts
            // even when it came late.
            while (worker.job) {
                const std::optional<std::string> answer = takeAnswer(worker.received);
                if (!answer) break;
                const size_t index = *worker.job;
                worker.job.reset();
                done(index, decode(*answer));
                if (next < launchOrder.size()) {
                    giveJob(worker);
                } else {
                    // Nothing left for it: closing its commands ends it.
                    ::close(worker.commands);
                    worker.commands = -1;
                }
            }
            // The child is only killed here; its entry goes when the end of file arrives, in a
            // later round. The flag keeps it from being killed again meanwhile.
            if (!ended && worker.job && now > worker.deadline && !worker.killedForTime) {
                worker.killedForTime = true;
                ::kill(worker.pid, SIGKILL);
            }
            if (ended) {
                const std::optional<size_t> job = worker.job;
                if (job) {
                    // Taken before the erase, which makes the worker reference invalid. If jobs
                    // remain, the top of the loop starts a new child in its place.
                    const RunOutcome outcome = lostRun(worker);
                    workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
                    done(*job, outcome);
                } else {
                    if (worker.commands >= 0) ::close(worker.commands);
                    ::close(worker.answers);
                    ::waitpid(worker.pid, nullptr, 0);
                    workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}
