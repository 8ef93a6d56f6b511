/*
 * Takes a snapshot of a path's file through stat and compares snapshots by device and inode,
 * adding size and modification time when asked about changes. Where neither of two paths can be
 * examined, the comparison falls back to their resolved names.
 */
#include "diagnostics/FileIdentity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

FileIdentity FileIdentity::of(const std::string& path) {
    FileIdentity identity;
    struct stat status {};
    // Any stat failure counts as absent, not only a missing file.
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return identity;
    identity.present_ = true;
    identity.device_ = uint64_t(status.st_dev);
    identity.inode_ = uint64_t(status.st_ino);
    identity.size_ = int64_t(status.st_size);
    identity.modifiedSeconds_ = int64_t(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds_ = int64_t(status.st_mtim.tv_nsec);
    return identity;
}

bool FileIdentity::sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const FileIdentity left = of(a), right = of(b);
    // If just one exists the answer is false, since sameFileAs needs both present.
    if (left.present() || right.present()) return left.sameFileAs(right);
    // Neither is there (yet): what is written to one lands where the other names.
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, which plain canonical would
    // reject.
    const std::filesystem::path placeA = std::filesystem::weakly_canonical(a, error);
    if (error) return false;
    const std::filesystem::path placeB = std::filesystem::weakly_canonical(b, error);
    return !error && placeA == placeB;
}

bool FileIdentity::sameFileAs(const FileIdentity& other) const {
    return present_ && other.present_ && device_ == other.device_ && inode_ == other.inode_;
}

bool FileIdentity::unchangedSince(const FileIdentity& earlier) const {
    return sameFileAs(earlier) && size_ == earlier.size_ && modifiedSeconds_ == earlier.modifiedSeconds_ &&
           modifiedNanoseconds_ == earlier.modifiedNanoseconds_;
}
