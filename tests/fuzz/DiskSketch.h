#pragma once

// A disk image as a fuzz input: the first byte names a kind (a D64, D71 or D81 of each size its
// format takes, a file too large for any image, or the file as it stands, named by its contents or
// with a given extension), the rest are blocks laid over a freshly formatted image of that kind.
// The byte's multiples of the kinds tell a parse whether to read the image through a file. A whole image is 170 to 800 KB, and most of libFuzzer's time would go into copying,
// hashing and mutating bytes no parser reads twice; a sketch keeps an input to the blocks that
// differ (the directory, a few file chains, the error bytes), so the parsers see a thousand images
// a second. Sizes no kind has, and G64s, come as the file itself.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "iec/DiskFactory.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

struct DiskKind {
    DiskImageType type;
    uint64_t size;     // 0: the input's bytes are the file itself
    const char* extension;  // for a file as it stands, empty: the one its contents call for
};

// Larger than any image file the loaders read: refused by its size before it is read.
inline constexpr uint64_t kOversizedImage = (1u << 20) + 1;

// Every size the D64, D71 and D81 loaders take: 35, 40 and 42 tracks, 70 and 80, each with and
// without an error byte per block; an image and a G64 too large to be read; the file as it stands
// under each extension (of any size, without the G64 signature, or none a loader takes); last the
// file as it stands under the extension its size and signature call for.
inline constexpr std::array<DiskKind, 19> kDiskKinds{{
    {DiskImageType::D64, 174848, ".d64"}, {DiskImageType::D64, 175531, ".d64"},
    {DiskImageType::D64, 196608, ".d64"}, {DiskImageType::D64, 197376, ".d64"},
    {DiskImageType::D64, 205312, ".d64"}, {DiskImageType::D64, 206114, ".d64"},
    {DiskImageType::D71, 349696, ".d71"}, {DiskImageType::D71, 351062, ".d71"},
    {DiskImageType::D71, 393216, ".d71"}, {DiskImageType::D71, 394752, ".d71"},
    {DiskImageType::D81, 819200, ".d81"}, {DiskImageType::D64, kOversizedImage, ".d64"},
    {DiskImageType::G64, kOversizedImage, ".g64"}, {DiskImageType::D64, 0, ".d64"},
    {DiskImageType::D71, 0, ".d71"}, {DiskImageType::D81, 0, ".d81"},
    {DiskImageType::G64, 0, ".g64"}, {DiskImageType::Other, 0, ".img"},
    {DiskImageType::Other, 0, ""},
}};
inline constexpr size_t kRawKind = kDiskKinds.size() - 1;
inline constexpr size_t kSketchBlock = 256;
// A block record: the block's number (big-endian; taken modulo the image's blocks) and its bytes.
inline constexpr size_t kSketchRecord = 2 + kSketchBlock;

// A formatted blank image of the type, as its own save writes it; made once per type. Empty (zero
// bytes to sketch on) for a kind that formats no image of its own (the early core's D81).
inline const Bytes& blankImage(DiskImageType type) {
    static std::map<DiskImageType, Bytes> blanks;
    auto found = blanks.find(type);
    if (found != blanks.end()) return found->second;
    std::unique_ptr<Disk> disk = DiskFactory::makeImage(type);
    const std::string path = scratch().file("blank-" + std::to_string(int(type)));
    if (!disk || !disk->format("FUZZ DISK", "FZ") || !disk->save(path)) return blanks[type];
    return blanks[type] = readBytes(path);
}

// The kind an image file of this size is, or the raw kind.
inline size_t diskKindOf(Input file) {
    for (size_t kind = 0; kind < kRawKind; ++kind) {
        if (kDiskKinds[kind].size == file.size() && file.size() != 0) return kind;
    }
    return kRawKind;
}

// The extension a user's file of these bytes would have.
inline const char* rawExtension(Input file) {
    static constexpr char kG64[] = "GCR-1541";
    if (file.size() >= 8 && std::equal(kG64, kG64 + 8, file.begin())) return ".g64";
    if (file.size() <= 300000) return ".d64";
    if (file.size() <= 500000) return ".d71";
    return ".d81";
}

struct SketchedImage {
    DiskImageType type;
    const char* extension;
    Bytes file;
    // The sketch asks a parse to read the image from a file.
    bool throughFile = false;
};

// The image a sketch describes, into `image` (whose buffer is kept from one input to the next:
// under the sanitizers a fresh block of this size costs more than the parse).
inline void expandSketch(Input sketch, SketchedImage& image) {
    image.type = DiskImageType::D64;
    image.extension = ".d64";
    image.file.clear();
    image.throughFile = false;
    if (sketch.empty()) return;
    const DiskKind& kind = kDiskKinds[sketch[0] % kDiskKinds.size()];
    image.throughFile = sketch[0] / kDiskKinds.size() % 2 == 1;
    Input rest = sketch.subspan(1);
    if (kind.size == 0) {
        image.extension = *kind.extension != 0 ? kind.extension : rawExtension(rest);
        image.type = DiskFactory::typeFromExtension(image.extension);
        image.file.resize(rest.size());
        if (!rest.empty()) std::memcpy(image.file.data(), rest.data(), rest.size());
        return;
    }
    image.type = kind.type;
    image.extension = kind.extension;
    const Bytes& blank = blankImage(kind.type);
    // Copied with memcpy: an assignment moves the bytes with memmove, which the address sanitizer
    // copies byte by byte, and an image is up to 800 KB.
    const size_t copied = size_t(std::min<uint64_t>(blank.size(), kind.size));
    image.file.resize(copied);
    if (copied != 0) std::memcpy(image.file.data(), blank.data(), copied);
    const size_t blocks = size_t(kind.size / kSketchBlock);
    image.file.resize(std::min(size_t(kind.size), blocks * kSketchBlock), 0);
    // Error bytes, where the size has them, all "no error" but for what the records set.
    image.file.resize(size_t(kind.size), 1);
    const size_t pages = (image.file.size() + kSketchBlock - 1) / kSketchBlock;
    for (size_t at = 0; at + 2 < rest.size(); at += kSketchRecord) {
        const size_t page = (size_t(rest[at]) << 8 | rest[at + 1]) % pages;
        const size_t length = std::min({kSketchBlock, rest.size() - at - 2, image.file.size() - page * kSketchBlock});
        std::memcpy(image.file.data() + page * kSketchBlock, rest.data() + at + 2, length);
    }
}

inline SketchedImage expandSketch(Input sketch) {
    SketchedImage image;
    expandSketch(sketch, image);
    return image;
}

// The sketch of an image file: its kind and every block that differs from the blank one.
inline Bytes sketchOf(Input file) {
    const size_t kindIndex = diskKindOf(file);
    Bytes sketch{uint8_t(kindIndex)};
    if (kindIndex == kRawKind) {
        sketch.insert(sketch.end(), file.begin(), file.end());
        return sketch;
    }
    const Bytes base = expandSketch(sketch).file;
    for (size_t page = 0; page * kSketchBlock < file.size(); ++page) {
        const size_t start = page * kSketchBlock;
        const size_t length = std::min(kSketchBlock, file.size() - start);
        if (std::equal(file.begin() + ptrdiff_t(start), file.begin() + ptrdiff_t(start + length), base.begin() + ptrdiff_t(start)))
            continue;
        sketch.push_back(uint8_t(page >> 8));
        sketch.push_back(uint8_t(page));
        sketch.insert(sketch.end(), file.begin() + ptrdiff_t(start), file.begin() + ptrdiff_t(start + length));
        sketch.resize(sketch.size() + kSketchBlock - length, 0);
    }
    return sketch;
}

}  // namespace fuzz
