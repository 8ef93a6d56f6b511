/*
 * Converts between PNG data and pictures held as one 0xRRGGBB number a pixel, with the stb library
 * doing the coding. Reading goes from file bytes through decode, which checks signature, length
 * and dimensions before any pixel is decoded; writing unpacks the numbers into bytes again.
 * Failures come back as an empty optional or false with the reason in `error`, which success
 * leaves untouched.
 */
#include "conformance/PngFile.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <memory>
#include <vector>

#include "conformance/TextFile.h"

std::optional<RgbPicture> PngFile::read(const std::string& path, std::string& error) {
    const std::optional<std::string> bytes = text_file::read(path);
    if (!bytes) {
        error = "cannot read '" + path + "'";
        return std::nullopt;
    }
    std::optional<RgbPicture> picture = decode(*bytes, error);
    // The message from decode knows nothing of the file, so the path is put in front here.
    if (!picture) error = "'" + path + "': " + error;
    return picture;
}

std::optional<RgbPicture> PngFile::decode(const std::string& bytes, std::string& error) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // stb also decodes other formats, such as JPEG and BMP, so the signature is what limits input
    // to PNG.
    if (bytes.size() < sizeof kSignature || bytes.compare(0, sizeof kSignature, reinterpret_cast<const char*>(kSignature), sizeof kSignature) != 0) {
        error = "not a PNG picture";
        return std::nullopt;
    }
    // stb takes the length as an int; a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        error = "the picture file is too large";
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The size first: a header that claims a huge picture must not make the decoder allocate it.
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        error = std::string("not a readable PNG picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    // The limit is inclusive: 4096 passes, 4097 is refused.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
        error = "the picture is " + std::to_string(width) + "x" + std::to_string(height) + ", outside 1-" +
                std::to_string(kLargestSide) + " pixels a side";
        return std::nullopt;
    }
    // The final 3 makes stb deliver three bytes a pixel whatever the file holds; `channels` still
    // gets the file's own count, so it must not be used to step through the buffer.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 3),
                                                        stbi_image_free);
    if (!pixels) {
        error = std::string("not a readable PNG picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const stbi_uc* in = pixels.get();
    for (uint32_t& pixel : picture.pixels) {
        // Bytes 0x12, 0x34, 0x56 become 0x123456.
        pixel = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
        in += 3;
    }
    return picture;
}

bool PngFile::write(const std::string& path, const RgbPicture& picture, std::string& error) {
    // stb reads width * height * 3 bytes on trust, so the pixel count must agree with the
    // dimensions.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        error = "no picture to write to '" + path + "'";
        return false;
    }
    std::vector<unsigned char> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const uint32_t pixel : picture.pixels) {
        // Each cast keeps the low eight bits, so anything above bit 23 is dropped.
        rgb.push_back(static_cast<unsigned char>(pixel >> 16));
        rgb.push_back(static_cast<unsigned char>(pixel >> 8));
        rgb.push_back(static_cast<unsigned char>(pixel));
    }
    // The last argument is the row stride in bytes: rows are packed without padding.
    if (stbi_write_png(path.c_str(), picture.width, picture.height, 3, rgb.data(), picture.width * 3) == 0) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
