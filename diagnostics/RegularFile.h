#pragma once

#include <string>
#include <sys/types.h>

// Whether a path the user named may be opened as a file. Opening a FIFO waits until its other end is
// opened, and a directory or a device reads as nothing, as endless bytes or with a size of 2^63 - 1;
// so every place that opens a file on a user's word asks here first and refuses at once, in the
// same words everywhere: "<what> <path> is a directory", "<what> <path> is not a regular file (a
// FIFO)". A symbolic link counts as what it points to.
class RegularFile {
public:
    // Empty when `path` names a regular file or nothing at all (the opener then says in its own
    // words that it cannot open it); otherwise the refusal, `what` naming the file's part ("Tape
    // file", "BASIC ROM file"; may be empty).
    static std::string refusal(const std::string& what, const std::string& path);
    // The same for an output that streams text (a log, a trace, a monitor listing), which a
    // character device such as /dev/null or a terminal takes as well as a file.
    static std::string outputRefusal(const std::string& what, const std::string& path);
    // The refusal for a file already open whose status gave `mode`; empty for a regular file.
    static std::string refusalOfMode(const std::string& what, const std::string& path, mode_t mode);
};
