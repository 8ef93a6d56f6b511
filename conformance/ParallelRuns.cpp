#include "conformance/ParallelRuns.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int fd = -1;
    size_t index = 0;
    Clock::time_point deadline = Clock::time_point::max();
    std::string received;
    bool killedForTime = false;
};

void writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

Child launch(const ParallelRuns::Job& job, size_t index) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for a run");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start a process for a run");
    if (pid == 0) {
        ::close(fds[0]);
        RunOutcome outcome;
        try {
            outcome = job.work();
        } catch (const std::exception& error) {
            outcome.status = RunOutcome::Status::Error;
            outcome.detail = error.what();
        }
        writeAll(fds[1], ParallelRuns::encode(outcome));
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    Child child;
    child.pid = pid;
    child.fd = fds[0];
    child.index = index;
    if (job.timeLimitSeconds > 0) {
        child.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(job.timeLimitSeconds));
    }
    return child;
}

RunOutcome finish(Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.fd);
    if (child.killedForTime) {
        RunOutcome outcome;
        outcome.detail = "no answer within its time limit (killed)";
        return outcome;
    }
    if (WIFSIGNALED(status)) {
        RunOutcome outcome;
        outcome.detail = "the machine crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
        return outcome;
    }
    if (child.received.empty()) {
        RunOutcome outcome;
        outcome.detail = "the run ended without an outcome";
        return outcome;
    }
    return ParallelRuns::decode(child.received);
}

}  // namespace

std::string ParallelRuns::encode(const RunOutcome& outcome) {
    std::string detail = outcome.detail;
    for (char& c : detail) {
        if (c == '\n') c = ' ';
    }
    return std::to_string(static_cast<int>(outcome.status)) + " " + std::to_string(outcome.value) + " " +
           std::to_string(outcome.cycles) + " " + std::to_string(outcome.seconds) + "\n" + detail + "\n" + outcome.screen;
}

RunOutcome ParallelRuns::decode(const std::string& text) {
    RunOutcome outcome;
    std::istringstream in(text);
    int status = 0;
    unsigned value = 0;
    if (!(in >> status >> value >> outcome.cycles >> outcome.seconds) || status < 0 || status > static_cast<int>(RunOutcome::Status::Error)) {
        outcome.detail = "the run sent an outcome that cannot be read";
        return outcome;
    }
    outcome.status = static_cast<RunOutcome::Status>(status);
    outcome.value = static_cast<uint8_t>(value);
    in.ignore(1);
    std::getline(in, outcome.detail);
    std::ostringstream rest;
    rest << in.rdbuf();
    outcome.screen = rest.str();
    return outcome;
}

void ParallelRuns::run(const std::vector<Job>& jobs, const std::vector<size_t>& launchOrder, unsigned parallel,
                       const Done& done) {
    if (parallel == 0) parallel = 1;
    std::vector<Child> running;
    size_t next = 0;
    while (next < launchOrder.size() || !running.empty()) {
        while (running.size() < parallel && next < launchOrder.size()) {
            const size_t index = launchOrder[next++];
            running.push_back(launch(jobs[index], index));
        }
        std::vector<pollfd> watched;
        for (const Child& child : running) watched.push_back({child.fd, POLLIN, 0});
        ::poll(watched.data(), watched.size(), 200);
        const Clock::time_point now = Clock::now();
        for (size_t i = running.size(); i-- > 0;) {
            Child& child = running[i];
            bool ended = false;
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = ::read(child.fd, buffer, sizeof buffer);
                if (n > 0) {
                    child.received.append(buffer, static_cast<size_t>(n));
                } else {
                    ended = true;
                }
            }
            if (!ended && now > child.deadline && !child.killedForTime) {
                child.killedForTime = true;
                ::kill(child.pid, SIGKILL);
            }
            if (ended) {
                const RunOutcome outcome = finish(child);
                const size_t index = child.index;
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                done(index, outcome);
            }
        }
    }
}
