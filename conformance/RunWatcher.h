#pragma once

#include <cstdint>

class Computer;

// Looks at a program run from outside: once when the program is placed and its start typed, before
// its first cycle, and after every frame the run loop ran.
class RunWatcher {
public:
    virtual ~RunWatcher() = default;
    virtual void starting(Computer& computer) = 0;
    // `cyclesSoFar`: machine cycles from the run's start to the end of that frame.
    virtual void frameRan(Computer& computer, uint64_t cyclesSoFar) = 0;
    // Whether the watcher still needs frames after the run ended at run cycle `end`: the run loop goes
    // on a frame at a time while it does (a picture waits for the frame in progress to be finished).
    virtual bool needsFramesAfter(uint64_t end) const = 0;
};
