#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CartridgeContents;

// Reads an image file and decides everything about it that needs no running machine: the chips,
// the kind and its mapper, the RAM the kind always has, the first bank and the wiring. It leaves
// the port alone; the cartridge swaps the result in.
class CartridgeImageReader {
public:
    // Larger files are refused unread: the biggest real images are a few MiB.
    static constexpr uint64_t kMaxImageSize = uint64_t{16} * 1024 * 1024;

    enum class Outcome { Taken, Refused, Unreadable };

    // Every line the reading has to log goes to `log`, in order.
    explicit CartridgeImageReader(std::function<void(std::string_view)> log);

    // Reads and checks the image at `path` into `fresh`; on Refused the reason is in error().
    Outcome read(const std::string& path, CartridgeContents& fresh);
    const std::string& error() const { return error_; }

private:
    bool readFile(const std::string& path, std::vector<uint8_t>& bytes);
    bool check(CartridgeContents& contents);
    static void decideWiring(CartridgeContents& contents);
    static void takeRamImage(CartridgeContents& contents);
    bool refuse(std::string message);

    std::function<void(std::string_view)> log_;
    std::string error_;
};
