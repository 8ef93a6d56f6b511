#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"
#include "tests/support/Prerequisite.h"

// Our disk images held against two independent implementations of the formats: cbmconvert (reads
// and writes D64, D71 and D81) and cc1541 (writes them; its -V check of the BAM against the files
// knows the D64 only). Each test is skipped, naming the tool, where a tool is missing
// (tools/install-deps.sh installs both).

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

struct HostFile {
    std::string name;  // lower case: cbmconvert writes a PETSCII name back in lower case
    Bytes bytes;
};

struct Format {
    DiskImageType type;
    const char* extension;
    const char* cbmconvertOption;  // writes an image of the format
    unsigned directoryEntries;     // as many as the directory track holds
};

constexpr Format kFormats[] = {
    {DiskImageType::D64, ".d64", "-D4", 144},
    {DiskImageType::D71, ".d71", "-D7", 144},
    {DiskImageType::D81, ".d81", "-D8", 296},
};

std::string missingTools(std::initializer_list<const char*> tools) {
    std::string missing;
    for (const char* tool : tools) {
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0) continue;
        missing += (missing.empty() ? "" : " and ") + std::string(tool);
    }
    return missing;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs the command in `folder` with its output in the folder's "log"; answers the exit status.
int run(const fs::path& folder, const std::string& command) {
    const int status =
        std::system(("cd " + quoted(folder) + " && " + command + " >" + quoted(folder / "log") + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string logOf(const fs::path& folder) { return readWholeFile((folder / "log").string()); }

Bytes randomBytes(std::mt19937& random, size_t size) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// `count` files named f0 ... of `smallest` to `largest` bytes.
std::vector<HostFile> randomFiles(std::mt19937& random, size_t count, size_t largest, size_t smallest = 0) {
    std::vector<HostFile> files;
    for (size_t i = 0; i < count; ++i) {
        files.push_back({"f" + std::to_string(i), randomBytes(random, smallest + random() % (largest - smallest + 1))});
    }
    return files;
}

std::unique_ptr<CBMImage> blankImage(const Format& format, const fs::path& path) {
    testing::internal::CaptureStdout();
    std::unique_ptr<Disk> disk = DiskFactory().createBlankImage(path.string(), format.type, "TOOLS", "TL");
    testing::internal::GetCapturedStdout();
    if (!dynamic_cast<CBMImage*>(disk.get())) return nullptr;
    return std::unique_ptr<CBMImage>(static_cast<CBMImage*>(disk.release()));
}

bool save(Disk& image, const fs::path& path) {
    testing::internal::CaptureStdout();
    const bool saved = image.save(path.string());
    testing::internal::GetCapturedStdout();
    return saved;
}

// cbmconvert extracts the image into a folder of its own: exactly the files, byte for byte, and
// without a warning (it warns of an entry whose block count its chain does not have).
void expectCbmconvertExtracts(const fs::path& image, const std::vector<HostFile>& files) {
    const fs::path out = image.string() + ".out";
    fs::create_directories(out);
    ASSERT_EQ(run(out, "cbmconvert -v1 -N -d " + quoted(image)), 0) << logOf(out);
    EXPECT_EQ(logOf(out), "");
    size_t extracted = 0;
    for (const auto& entry : fs::directory_iterator(out)) extracted += entry.path().extension() == ".prg";
    EXPECT_EQ(extracted, files.size()) << logOf(out);
    for (const HostFile& file : files) {
        const std::string bytes = readWholeFile((out / (file.name + ".prg")).string());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), file.bytes) << file.name << " of " << image;
    }
    fs::remove_all(out);
}

// The test's own reading of the BAM, apart from the image classes (the chains are followed with the
// image's walker): for every track it keeps, the free count is the number of free bits, and a block
// is free exactly when no file, the directory or the disk's own blocks use it.
class BamCheck {
public:
    BamCheck(CBMImage& image, DiskImageType type) : image(image), type(type) {}

    void expectMatchesTheChains() {
        std::set<std::pair<unsigned, unsigned>> used;
        const auto mark = [&](uint8_t track, uint8_t sector, const uint8_t*) { used.insert({track, sector}); };
        if (type == DiskImageType::D81) {
            for (unsigned sector = 0; sector < 3; ++sector) used.insert({40, sector});
        } else {
            used.insert({18, 0});
        }
        ASSERT_EQ(image.chains.walk(image.directoryTrack, image.directorySector, mark), ChainEnd::Complete);
        image.directory.walk([&](uint8_t, uint8_t, const uint8_t* block) {
            for (size_t slot = 0; slot < 256; slot += 32) {
                if (block[slot + 2] == 0) continue;
                EXPECT_EQ(image.chains.walk(block[slot + 3], block[slot + 4], mark), ChainEnd::Complete);
            }
        });
        for (unsigned track = 1; track <= trackCount(); ++track) {
            // The 1571 keeps side 1's maps in 53/0 and takes the whole track for them.
            if (type == DiskImageType::D71 && track == 53) {
                EXPECT_EQ(count(track), 0u);
                continue;
            }
            unsigned free = 0;
            for (unsigned sector = 0; sector < image.sectorsPerTrack(uint8_t(track)); ++sector) {
                const bool isFree = (map(track)[sector / 8] >> (sector % 8)) & 1;
                EXPECT_NE(isFree, used.count({track, sector}) != 0)
                    << track << "/" << sector << (isFree ? " free" : " used");
                free += isFree;
            }
            EXPECT_EQ(count(track), free) << "track " << track;
        }
    }

private:
    unsigned trackCount() const { return type == DiskImageType::D64 ? 35 : type == DiskImageType::D71 ? 70 : 80; }
    const uint8_t* at(unsigned track, unsigned sector, unsigned offset) {
        return image.block(uint8_t(track), uint8_t(sector)) + offset;
    }
    unsigned count(unsigned track) {
        if (type == DiskImageType::D81) return *at(40, track <= 40 ? 1 : 2, 16 + 6 * ((track - 1) % 40));
        if (track > 35) return *at(18, 0, 0xDD + (track - 36));
        return *at(18, 0, 4 + 4 * (track - 1));
    }
    const uint8_t* map(unsigned track) {
        if (type == DiskImageType::D81) return at(40, track <= 40 ? 1 : 2, 17 + 6 * ((track - 1) % 40));
        if (track > 35) return at(53, 0, 3 * (track - 36));
        return at(18, 0, 5 + 4 * (track - 1));
    }

    CBMImage& image;
    DiskImageType type;
};

// Writes the files with our layer onto a blank image of the format, saved at `path`; the first file
// that does not fit is refused with the DOS's message and leaves the image as it was. Answers the
// files written.
std::vector<HostFile> writeUntilRefused(const Format& format, const fs::path& path, const std::vector<HostFile>& files,
                                        std::string& refusal) {
    std::vector<HostFile> written;
    std::unique_ptr<CBMImage> image = blankImage(format, path);
    if (!image) {
        ADD_FAILURE() << "no blank image";
        return written;
    }
    for (const HostFile& file : files) {
        const Bytes before = image->imageData;
        testing::internal::CaptureStderr();
        const bool fits = image->writeFile(file.name, file.bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!fits) {
            refusal = err;
            EXPECT_EQ(image->imageData, before) << file.name;
            break;
        }
        EXPECT_EQ(err, "");
        written.push_back(file);
    }
    BamCheck(*image, format.type).expectMatchesTheChains();
    EXPECT_TRUE(save(*image, path));
    return written;
}

TEST(DiskTools, CbmconvertExtractsAFullDirectoryOfOurFiles) {
    if (const std::string missing = missingTools({"cbmconvert"}); !missing.empty())
        SKIP_FOR_WANT_OF(missing + " (tools/install-deps.sh installs cbmconvert and cc1541)");
    ScratchDir dir;
    std::mt19937 random(75);
    // Sizes that leave room for a full directory: up to 1000 bytes on a 1541 disk (664 blocks for
    // files), 2000 on a 1571 disk (1328), 2500 on a 1581 disk (3160).
    const size_t largest[] = {1000, 2000, 2500};
    for (size_t f = 0; f < std::size(kFormats); ++f) {
        const Format& format = kFormats[f];
        SCOPED_TRACE(format.extension);
        const fs::path path = dir.path() / (std::string("ours") + format.extension);
        std::vector<HostFile> files = randomFiles(random, format.directoryEntries + 1, largest[f]);
        files.back().bytes.clear();
        std::string refusal;
        const std::vector<HostFile> written = writeUntilRefused(format, path, files, refusal);
        ASSERT_EQ(written.size(), format.directoryEntries);
        EXPECT_EQ(refusal, "Disk: 72, DISK FULL: the directory has no free entry for '" + files.back().name + "'\n");
        expectCbmconvertExtracts(path, written);
    }
}

TEST(DiskTools, CbmconvertExtractsAFullDiskOfOurFiles) {
    if (const std::string missing = missingTools({"cbmconvert"}); !missing.empty())
        SKIP_FOR_WANT_OF(missing + " (tools/install-deps.sh installs cbmconvert and cc1541)");
    ScratchDir dir;
    std::mt19937 random(1541);
    // Files of up to 30 blocks until one no longer fits: they fill every track on both sides of
    // the directory track.
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const fs::path path = dir.path() / (std::string("full") + format.extension);
        const std::vector<HostFile> files = randomFiles(random, 400, 30 * 254);
        std::string refusal;
        const std::vector<HostFile> written = writeUntilRefused(format, path, files, refusal);
        ASSERT_LT(written.size(), files.size());
        EXPECT_EQ(refusal, "Disk: 72, DISK FULL: not enough free blocks for '" + files[written.size()].name + "'\n");
        expectCbmconvertExtracts(path, written);
    }
}

// cbmconvert adds files to an image of ours through its BAM: a block we use but left marked free
// would be overwritten.
TEST(DiskTools, CbmconvertAddsToOurImagesWithoutTouchingOurFiles) {
    if (const std::string missing = missingTools({"cbmconvert"}); !missing.empty())
        SKIP_FOR_WANT_OF(missing + " (tools/install-deps.sh installs cbmconvert and cc1541)");
    ScratchDir dir;
    std::mt19937 random(1571);
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.extension);
        const fs::path path = dir.path() / (std::string("shared") + format.extension);
        std::string refusal;
        std::vector<HostFile> files = writeUntilRefused(format, path, randomFiles(random, 30, 20 * 254), refusal);
        const fs::path host = dir.path() / (std::string("host") + format.extension);
        fs::create_directories(host);
        std::string names;
        for (int i = 0; i < 8; ++i) {
            const HostFile file{"t" + std::to_string(i), randomBytes(random, 1 + random() % (12 * 254))};
            writeWholeFile((host / (file.name + ".prg")).string(), std::string(file.bytes.begin(), file.bytes.end()));
            names += " " + file.name + ".prg";
            files.push_back(file);
        }
        ASSERT_EQ(
            run(host, std::string("cbmconvert -v1 -i0 -n ") + format.cbmconvertOption + " " + quoted(path) + names), 0)
            << logOf(host);
        expectCbmconvertExtracts(path, files);
    }
}

// cc1541 checks a D64's BAM against its files before it adds one of its own.
TEST(DiskTools, Cc1541FindsOurD64Valid) {
    if (const std::string missing = missingTools({"cc1541", "cbmconvert"}); !missing.empty())
        SKIP_FOR_WANT_OF(missing + " (tools/install-deps.sh installs cbmconvert and cc1541)");
    ScratchDir dir;
    std::mt19937 random(64);
    const fs::path path = dir.path() / "ours.d64";
    std::string refusal;
    std::vector<HostFile> files = writeUntilRefused(kFormats[0], path, randomFiles(random, 60, 12 * 254), refusal);
    const HostFile added{"added", randomBytes(random, 3000)};
    writeWholeFile((dir.path() / "added.bin").string(), std::string(added.bytes.begin(), added.bytes.end()));
    ASSERT_EQ(run(dir.path(), "cc1541 -V -q -f added -w added.bin " + quoted(path)), 0) << logOf(dir.path());
    files.push_back(added);
    expectCbmconvertExtracts(path, files);
}

// Images the two tools write, in layouts our layer never makes itself, read back byte for byte;
// a file of ours added to them leaves theirs whole.
TEST(DiskTools, ImagesTheToolsWriteReadBackExactly) {
    if (const std::string missing = missingTools({"cc1541", "cbmconvert"}); !missing.empty())
        SKIP_FOR_WANT_OF(missing + " (tools/install-deps.sh installs cbmconvert and cc1541)");
    struct Case {
        const char* name;
        const Format& format;
        const char* tool;         // cc1541 or cbmconvert
        const char* options;      // cc1541's before its files
        const char* lastOptions;  // cc1541's before its last file
        size_t files;
        size_t smallest;
        size_t largest;
        unsigned tracks;
        unsigned reachedTrack;  // a track some file must use (0: none in particular)
        bool cbmconvertReads;   // cbmconvert reads no 40-track image
    };
    const Case cases[] = {
        {"cc1541", kFormats[0], "cc1541", "", "", 20, 1, 8000, 35, 0, true},
        {"cc1541, 40 tracks (SpeedDOS BAM)", kFormats[0], "cc1541", "-4", "-r 37", 20, 1000, 8000, 40, 37, false},
        {"cc1541, files on the directory track", kFormats[0], "cc1541", "-t -u 2", "", 20, 7000, 8000, 35, 18, true},
        {"cc1541, interleave 4", kFormats[0], "cc1541", "-S 4", "", 20, 1, 8000, 35, 0, true},
        {"cc1541, interleave 1, each file on a new track", kFormats[0], "cc1541", "-S 1 -e", "", 10, 1, 5000, 35, 0,
         true},
        // cc1541 leaves side 1's free counts at 0: a file of ours could not go there.
        {"cc1541 D71", kFormats[1], "cc1541", "", "-r 40", 30, 1, 8000, 70, 40, true},
        {"cc1541 D81", kFormats[2], "cc1541", "", "", 40, 1, 30000, 80, 0, true},
        {"cbmconvert D64", kFormats[0], "cbmconvert", "", "", 20, 1, 8000, 35, 0, true},
        {"cbmconvert D71", kFormats[1], "cbmconvert", "", "", 30, 8000, 12000, 70, 36, true},
        {"cbmconvert D81", kFormats[2], "cbmconvert", "", "", 40, 1, 30000, 80, 0, true},
    };
    ScratchDir dir;
    std::mt19937 random(81);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / ("case" + std::to_string(index++));
        fs::create_directories(folder);
        const fs::path path = folder / (std::string("theirs") + c.format.extension);
        std::vector<HostFile> files = randomFiles(random, c.files, c.largest, c.smallest);
        std::string arguments;
        for (const HostFile& file : files) {
            writeWholeFile((folder / (file.name + ".prg")).string(), std::string(file.bytes.begin(), file.bytes.end()));
            if (std::string(c.tool) != "cc1541") {
                arguments += " " + file.name + ".prg";
                continue;
            }
            if (&file == &files.back()) arguments += std::string(" ") + c.lastOptions;
            arguments += " -f " + file.name + " -w " + file.name + ".prg";
        }
        const std::string command =
            std::string(c.tool) == "cc1541"
                ? "cc1541 -q " + std::string(c.options) + arguments + " " + quoted(path)
                : "cbmconvert -v1 -i0 -n " + std::string(c.format.cbmconvertOption) + " " + quoted(path) + arguments;
        ASSERT_EQ(run(folder, command), 0) << logOf(folder);

        std::unique_ptr<Disk> disk = DiskFactory::makeImage(c.format.type);
        ASSERT_TRUE(disk->load(path.string()));
        auto& image = static_cast<CBMImage&>(*disk);
        EXPECT_EQ(image.trackCount(), c.tracks);
        std::set<unsigned> tracks;
        for (const HostFile& file : files) {
            EXPECT_EQ(image.readFile(file.name), file.bytes) << file.name;
            CBMDirectory::EntryRef ref;
            ASSERT_TRUE(image.directory.find(file.name, ref));
            const uint8_t* entry = image.block(ref.track, ref.sector) + ref.offset;
            image.chains.walk(entry[3], entry[4],
                              [&](uint8_t track, uint8_t, const uint8_t*) { tracks.insert(track); });
        }
        if (c.reachedTrack != 0) {
            EXPECT_EQ(tracks.count(c.reachedTrack), 1u) << "no file uses track " << c.reachedTrack;
        }

        const HostFile ours{"ours", randomBytes(random, 2000)};
        ASSERT_TRUE(image.writeFile(ours.name, ours.bytes));
        EXPECT_EQ(image.readFile(ours.name), ours.bytes);
        for (const HostFile& file : files) EXPECT_EQ(image.readFile(file.name), file.bytes) << file.name;
        ASSERT_TRUE(save(image, path));
        files.push_back(ours);
        if (c.cbmconvertReads) expectCbmconvertExtracts(path, files);
    }
}

}  // namespace
