/*
 * Turns a path into checked contents without touching the port. read() first refuses what needs no
 * file bytes, then loads the bytes into the image and hands them to check(), which parses them and
 * settles kind, mapper, RAM, wiring and first bank. That order matters: the packet layout needs
 * the mapper and the wiring, and the first bank needs the layout. Refusals go through refuse(),
 * which logs the reason and keeps it for error().
 */
#include "cartridge/CartridgeImageReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "cartridge/CartridgeContents.h"
#include "cartridge/CartridgeKinds.h"
#include "cartridge/ChipPacketCheck.h"
#include "cartridge/FlashPersistence.h"
#include "cartridge/KindLoadRules.h"
#include "cartridge/MapperFactory.h"
#include "diagnostics/RefusalText.h"
#include "diagnostics/RegularFile.h"

CartridgeImageReader::CartridgeImageReader(std::function<void(std::string_view)> log) : log_(std::move(log)) {}

CartridgeImageReader::Outcome CartridgeImageReader::read(const std::string& path, CartridgeContents& fresh) {
    error_.clear();
    if (const std::string refusal = RegularFile::refusal("Cartridge file", path); !refusal.empty()) {
        refuse("Error: " + refusal);
        return Outcome::Refused;
    }
    std::error_code code;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), code);
    // A failed size query is no refusal: the read below then decides whether the file can be used.
    // A file of exactly the limit still passes.
    if (!code && size > kMaxImageSize) {
        refuse("Error: the file is larger than 16 MiB and cannot be a cartridge image");
        return Outcome::Refused;
    }
    // Here error() stays empty, because readFile() only logs its failures; the caller has to tell
    // this outcome apart from Refused.
    if (!readFile(path, fresh.image)) return Outcome::Unreadable;
    if (!check(fresh)) return Outcome::Refused;
    // A kind without a mapper arrives here with a null pointer and gets no persistence path.
    if (fresh.mapper && fresh.mapper->hasPersistentData()) {
        fresh.persistencePath = fresh.mapper->persistsInImage() ? path : FlashPersistence::pathFor(path);
    }
    return Outcome::Taken;
}

bool CartridgeImageReader::readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // Opened at the end, so that tellg() gives the size in bytes; the read then has to seek back
    // to the start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        log_("Failed to open file: " + path);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        log_("Failed to read file: " + path);
        return false;
    }
    // Read into a local buffer and swapped in only when complete, so a failure leaves `bytes` as
    // it was. An empty file counts as read, and check() refuses it for its size.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        log_("Failed to read file: " + path);
        return false;
    }
    bytes.swap(data);
    return true;
}

// Everything about an image that can be decided without touching the running machine.
bool CartridgeImageReader::check(CartridgeContents& contents) {
    const std::vector<uint8_t>& bytes = contents.image;
    if (bytes.size() < CrtParser::kHeaderSize) return refuse("Error: Cartridge:: file is not correct size!");
    std::copy_n(bytes.begin(), CrtParser::kHeaderSize, contents.header.begin());
    if (!CrtParser::hasSignature(bytes)) return refuse("Error: Cartridge:: file is not a C64 cartridge!");
    std::string error;
    std::vector<std::string> warnings;
    const bool parsed = CrtParser::parsePackets(bytes, contents, error, &warnings);
    // Logged before the result is looked at, so the warnings of a failed parse are kept as well.
    for (const std::string& warning : warnings) log_(warning);
    if (!parsed) {
        log_(error);
        return refuse("Error: Unable to read any chip sections in the ROM! (" + RefusalText::reasonOf(error) + ")");
    }
    if (contents.chips.empty()) return refuse("Error: Unable to find a CHIP section in the ROM!");
    const uint16_t hardwareType = CrtParser::hardwareType(bytes);
    contents.mapperKind = CartridgeKinds::ofHardwareType(hardwareType);
    // The mapper made once: made again to ask whether the kind has one, a flash cartridge's
    // megabyte would be cleared twice for every image.
    std::unique_ptr<CartridgeMapper> mapper = MapperFactory::create(contents.mapperKind);
    // Only kinds numbered below None must have a mapper; None and the numbers above it go on
    // without one.
    if (!mapper && static_cast<uint16_t>(contents.mapperKind) < static_cast<uint16_t>(MapperKind::None)) {
        return refuse("Error: " + std::string(CartridgeKinds::nameOf(contents.mapperKind)) +
                      " cartridges (hardware type " +
                      std::to_string(hardwareType) + ") are not supported yet");
    }
    // Zeroed RAM of the kind's fixed size replaces any RAM the packets brought.
    if (const uint32_t ramSize = KindLoadRules::fixedRamSize(contents.mapperKind); ramSize != 0) {
        contents.cartRam.assign(ramSize, 0);
        contents.hasRam = true;
    }
    decideWiring(contents);
    const PacketLayout layout = ChipPacketCheck::layoutOf(mapper.get(), contents.wiringMode);
    if (const std::string why = ChipPacketCheck::refusal(hardwareType, contents.chips, layout); !why.empty()) {
        return refuse("Error: " + why);
    }
    if (layout.ramImage) takeRamImage(contents);
    contents.currentBank = ChipPacketCheck::firstBank(contents.chips, layout);
    contents.mapper = std::move(mapper);
    return true;
}

// A cartridge with RAM in place of ROM starts with what its image holds at the RAM's addresses.
void CartridgeImageReader::takeRamImage(CartridgeContents& contents) {
    for (const ChipPacket& chip : contents.chips) {
        // An address below 0x8000 wraps to a huge offset, so the address itself is tested before
        // the offset is used. With 32768 bytes of RAM, a chip at 0xA000 lands at offset 0x2000 and
        // at most 0x6000 of its bytes are copied.
        const size_t offset = chip.loadAddress - size_t{0x8000};
        if (chip.loadAddress < 0x8000 || offset >= contents.cartRam.size()) continue;
        const size_t count = std::min(chip.data.size(), contents.cartRam.size() - offset);
        std::copy_n(chip.data.begin(), count, contents.cartRam.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

void CartridgeImageReader::decideWiring(CartridgeContents& contents) {
    const CartridgeWiringMode mode =
        CrtParser::wiringFor(contents.chips, contents.header[0x18], contents.header[0x19]);
    contents.wiringMode = mode;
    // True is a high line. Both are high for None, only EXROM for Ultimax and only GAME for
    // EightK; any other mode pulls both low.
    contents.exromLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::Ultimax;
    contents.gameLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::EightK;
}

bool CartridgeImageReader::refuse(std::string message) {
    log_(message);
    error_ = std::move(message);
    return false;
}
