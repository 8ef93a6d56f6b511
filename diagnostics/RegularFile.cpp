/*
 * Turns the file type in a path's status into a refusal text. The two path-taking methods look the
 * status up and pass its mode to refusalOfMode, which holds the wording and also serves callers
 * that already have a mode from an open descriptor. An empty result means no objection, not that
 * an open will succeed.
 */
#include "diagnostics/RegularFile.h"

#include <sys/stat.h>

namespace {

// The status of what the path names, through its links; false when it names nothing that can be
// looked at (the opener reports that).
bool statusOf(const std::string& path, mode_t& mode) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
    mode = status.st_mode;
    return true;
}

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "neither a file nor a directory";
}

}  // namespace

std::string RegularFile::refusalOfMode(const std::string& what, const std::string& path, mode_t mode) {
    if (S_ISREG(mode)) return {};
    const std::string subject = (what.empty() ? "" : what + " ") + path;
    if (S_ISDIR(mode)) return subject + " is a directory";
    return subject + " is not a regular file (" + kindOf(mode) + ")";
}

std::string RegularFile::refusal(const std::string& what, const std::string& path) {
    mode_t mode = 0;
    return statusOf(path, mode) ? refusalOfMode(what, path, mode) : std::string();
}

std::string RegularFile::outputRefusal(const std::string& what, const std::string& path) {
    mode_t mode = 0;
    // The lookup must come first, since mode holds a real file type only after it succeeds.
    if (!statusOf(path, mode) || S_ISCHR(mode)) return {};
    return refusalOfMode(what, path, mode);
}
