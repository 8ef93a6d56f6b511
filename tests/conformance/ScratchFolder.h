/*
 * Gives a test a uniquely named directory under /tmp for as long as the object lives, with `path`
 * as the base for what is written there.
 */
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// A folder of its own holding the given files, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/brinvale-runner-XXXXXX";
        path = ::mkdtemp(name) ? name : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // The destructor deletes the folder by its path, so a copy going away would take the files
    // from the object still in use.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
    }
    std::string path;
};
