#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

// A FIFO for a test that hands it to code which must refuse it without opening it. Opening a FIFO
// waits for its other end, so while the step runs a thread stands at that other end: a step that
// opens the FIFO after all goes on at once (a reader meets the end of the file, a writer a reader
// that drains it), and the guard answers that it was opened. A regression fails the test instead of
// hanging it; nothing here is timed (the thread only looks again every millisecond until the step
// is done).
class FifoGuard {
public:
    // The end the step under test would open: a loader reads, a save writes.
    enum class Step { Reads, Writes };

    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
    }

    const std::string& path() const { return path_; }

    // Runs the step; true when it opened the FIFO.
    bool opened(Step kind, const std::function<void()>& step) const {
        std::atomic<bool> done{false};
        std::atomic<bool> seen{false};
        std::thread watcher([&] {
            if (kind == Step::Reads)
                watchForReader(done, seen);
            else
                watchForWriter(done, seen);
        });
        try {
            step();
        } catch (...) {
            done = true;
            watcher.join();
            throw;
        }
        done = true;
        watcher.join();
        return seen;
    }

private:
    // A write end opens without waiting only while something holds the read end: the step.
    void watchForReader(const std::atomic<bool>& done, std::atomic<bool>& seen) const {
        while (!done) {
            const int end = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (end >= 0) {
                seen = true;
                ::close(end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The read end is held open, so a writer's open goes through; once a writer has come, the read
    // end shows data or a hang-up.
    void watchForWriter(const std::atomic<bool>& done, std::atomic<bool>& seen) const {
        const int end = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (end < 0) return;
        char drained[4096];
        for (bool last = false; !last;) {
            last = done;
            pollfd watch{end, POLLIN, 0};
            if (::poll(&watch, 1, 1) > 0 && (watch.revents & (POLLIN | POLLHUP)) != 0) {
                seen = true;
                while (::read(end, drained, sizeof drained) > 0) {
                }
            }
        }
        ::close(end);
    }

    std::string path_;
};
