#pragma once

#include <cstdint>
#include <string>

// Which file a path names, as the file system knows it (device and inode), and how that file stood
// when it was looked at (size and modification time). Every spelling of one file's path names the
// same identity: relative or absolute, with "." and ".." in it, through a symbolic link or a hard
// link; and a file written since it was looked at (in place, or replaced by a rename) shows a stamp
// of its own.
class FileIdentity {
public:
    // The file at `path` (through its links) as it stands now; absent when the path names nothing.
    static FileIdentity of(const std::string& path);
    // Whether two paths name one file: the same device and inode, or, where no file is there yet, the
    // same place once the path's links, "." and ".." are resolved.
    static bool sameFile(const std::string& a, const std::string& b);

    bool present() const { return present_; }
    bool sameFileAs(const FileIdentity& other) const;
    // The same file, neither written nor touched since `earlier` was taken.
    bool unchangedSince(const FileIdentity& earlier) const;

private:
    bool present_ = false;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t size_ = 0;
    int64_t modifiedSeconds_ = 0;
    int64_t modifiedNanoseconds_ = 0;
};
