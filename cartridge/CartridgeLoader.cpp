// Cartridge image files: reading, the CHIP packets, the hardware-type table, the wiring decision,
// and the all-or-nothing switch from the running cartridge to a new one.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {

struct KindInfo {
    std::string_view name;
    uint32_t ramSize;  // 0: the kind keeps whatever RAM packet the image carried
};

constexpr KindInfo kKinds[] = {
    {"Generic 8K/16K", 0},
    {"Action Replay", 8192},
    {"KCS Power Cartridge", 128},
    {"Final Cartridge III", 0},
    {"Simon's BASIC", 0},
    {"Ocean", 0},
    {"Expert", 8192},
    {"Fun Play", 0},
    {"Super Games", 0},
    {"Atomic Power", 8192},
    {"Epyx Fastload", 0},
    {"Westermann Learning", 0},
    {"Rex Utility", 0},
    {"Final Cartridge", 0},
    {"Magic Formel", 0},
    {"C64 Game System, System 3", 0},
    {"Warp Speed", 0},
    {"DINAMIC", 0},
    {"Zaxxon, Super Zaxxon", 0},
    {"Magic Desk", 0},
    {"Super SnapShot V5", 32768},
    {"Comal 80", 0},
    {"Structured BASIC", 0},
    {"ROSS", 0},
    {"Mikro Assembler", 0},
    {"Final Cartridge Plus", 0},
    {"Action Replay 4", 8192},
    {"EasyFlash", 0},
    {"Action Replay 3", 0},
    {"Retro Replay (Subtype 1: Nordic Replay)", 32768},
    {"IDE64", 0},  // its RAM differs between the builds: fixedRamSize
    {"Super Snapshot V4", 8192},
    {"Freeze Frame", 0},
    {"Action Replay 2", 0},
    {"Gmod2", 0},
    {"Freeze Frame MK2", 0},
    {"Unknown cartridge format", 0},
    {"Pagefox", 32768},
};
constexpr size_t kKindCount = std::size(kKinds);

// Hardware type (0-77) -> kind; 36 where no mapper exists.
constexpr std::array<uint8_t, Cartridge::kHardwareTypes> kHardwareTable = [] {
    std::array<uint8_t, Cartridge::kHardwareTypes> table{};
    for (auto& entry : table) entry = 36;
    for (uint8_t type = 0; type <= 23; ++type) table[type] = type;
    table[28] = 24;
    table[29] = 25;
    table[30] = 26;
    table[32] = 27;
    table[35] = 28;
    table[36] = 29;
    table[39] = 30;
    table[40] = 31;
    table[45] = 32;
    table[50] = 33;
    table[60] = 34;
    table[77] = 35;
    table[53] = 37;
    return table;
}();

const KindInfo* infoOf(MapperKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < kKindCount ? &kKinds[index] : nullptr;
}

uint16_t bigEndian16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

constexpr char kSignature[] = "C64 CARTRIDGE   ";

}  // namespace

MapperKind Cartridge::mapHardwareType(uint16_t hardwareType) {
    return static_cast<MapperKind>(hardwareType < kHardwareTypes ? kHardwareTable[hardwareType] : 36);
}

std::string_view Cartridge::nameOf(MapperKind kind) {
    const KindInfo* info = infoOf(kind);
    return info ? info->name : "Unknown";
}

uint32_t Cartridge::kindRamSize(MapperKind kind) {
    const KindInfo* info = infoOf(kind);
    return info ? info->ramSize : 0;
}


bool Cartridge::kindSupported(MapperKind kind) {
    return static_cast<uint16_t>(kind) >= static_cast<uint16_t>(MapperKind::None) || createMapper(kind) != nullptr;
}

std::string Cartridge::persistPath(const std::string& crtPath) {
    std::filesystem::path path = std::filesystem::u8path(crtPath);
    path.replace_extension(".cartpersist");
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool Cartridge::readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        log("Failed to open file: " + path);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        log("Failed to read file: " + path);
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        log("Failed to read file: " + path);
        return false;
    }
    bytes.swap(data);
    return true;
}

// ---- Packets ----

bool Cartridge::parsePackets(const std::vector<uint8_t>& bytes, Contents& into, std::string& error,
                             std::vector<std::string>* warnings) {
    std::vector<ChipPacket> chips;
    std::vector<uint8_t> ram;
    bool hasRam = false;
    uint16_t ramLoadAddress = 0;
    uint64_t romSize = 0;
    size_t position = kHeaderSize;
    while (position < bytes.size()) {
        const size_t remaining = bytes.size() - position;
        if (remaining < kPacketHeaderSize) {
            // Real images often end with a few bytes after their last packet. Only a tail that
            // begins as a packet is one cut short.
            if (std::memcmp(&bytes[position], "CHIP", std::min<size_t>(remaining, 4)) == 0) {
                error = "Error: not enough space in file to process chip header!";
                return false;
            }
            std::cerr << "Note: ignoring " << remaining << " byte" << (remaining == 1 ? "" : "s")
                      << " after the last CHIP packet\n";
            break;
        }
        if (std::memcmp(&bytes[position], "CHIP", 4) != 0) {
            error = "Error: Invalid chip section signature!";
            return false;
        }
        const uint32_t packetLength = bigEndian32(bytes, position + 4);
        const uint16_t chipType = bigEndian16(bytes, position + 8);
        const uint16_t bank = bigEndian16(bytes, position + 10);
        const uint16_t loadAddress = bigEndian16(bytes, position + 12);
        const uint16_t declaredSize = bigEndian16(bytes, position + 14);
        const size_t afterHeader = remaining - kPacketHeaderSize;
        const bool lengthFits = packetLength > kPacketHeaderSize && packetLength - kPacketHeaderSize <= afterHeader;
        // A RAM packet as a rule carries no bytes: its size field only tells how much RAM there is.
        const bool bareRam = chipType == 1 && packetLength == kPacketHeaderSize;
        const size_t payload = lengthFits ? packetLength - kPacketHeaderSize : bareRam ? 0 : declaredSize;
        if (warnings && !bareRam && packetLength != uint32_t{declaredSize} + kPacketHeaderSize) {
            warnings->push_back("Warning: CHIP packetLength mismatch. Expected " +
                                std::to_string(declaredSize + kPacketHeaderSize) + " got " +
                                std::to_string(packetLength) + " (romSize=" + std::to_string(declaredSize) +
                                ", usingPayloadLen=" + std::to_string(payload) + ")");
        }
        if (payload > afterHeader) {
            error = "Error: Unable to load ROM CHIP as it's larger than ROM data size! payloadLen=" +
                    std::to_string(payload);
            return false;
        }
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(position + kPacketHeaderSize);
        const auto end = begin + static_cast<std::ptrdiff_t>(payload);
        if (chipType == 1) {
            hasRam = true;
            ram.assign(begin, end);
            if (ram.size() < declaredSize) ram.resize(declaredSize, 0);
            ramLoadAddress = loadAddress;
        } else {
            chips.push_back({static_cast<uint8_t>(chipType), static_cast<uint8_t>(bank), loadAddress, {begin, end}});
            romSize += payload;
        }
        position += kPacketHeaderSize + payload;
    }
    into.chips = std::move(chips);
    into.cartRam = std::move(ram);
    into.hasRam = hasRam;
    into.ramLoadAddress = ramLoadAddress;
    into.romSize = romSize;
    return true;
}

bool Cartridge::parseChipPackets() {
    Contents parsed;
    std::string error;
    std::vector<std::string> warnings;
    const bool parsedWell = parsePackets(image, parsed, error, &warnings);
    for (const std::string& warning : warnings) log(warning);
    if (!parsedWell) {
        log(error);
        return false;
    }
    chips = std::move(parsed.chips);
    cartRam = std::move(parsed.cartRam);
    hasRam = parsed.hasRam;
    ramLoadAddress = parsed.ramLoadAddress;
    romSize = parsed.romSize;
    return true;
}

// ---- Wiring ----

CartridgeWiringMode Cartridge::wiringFor(const std::vector<ChipPacket>& chipList, uint8_t exromByte,
                                         uint8_t gameByte) {
    bool sixteenK = false;
    bool lowArea = false;
    for (const ChipPacket& chip : chipList) {
        const uint32_t start = chip.loadAddress;
        const uint32_t end = start + static_cast<uint32_t>(chip.data.size());
        sixteenK = sixteenK || (start == 0x8000 && chip.data.size() > 0x3FFF) || (start <= 0xBFFF && end > 0xA000);
        lowArea = lowArea || (start <= 0x9FFF && end > 0x8000);
    }
    if (exromByte == 0) return gameByte != 0 ? CartridgeWiringMode::EightK : CartridgeWiringMode::SixteenK;
    if (gameByte == 0) return CartridgeWiringMode::Ultimax;
    if (sixteenK) return CartridgeWiringMode::SixteenK;
    return lowArea ? CartridgeWiringMode::EightK : CartridgeWiringMode::None;
}

void Cartridge::decideWiring(Contents& contents) {
    const CartridgeWiringMode mode = wiringFor(contents.chips, contents.header[0x18], contents.header[0x19]);
    contents.wiringMode = mode;
    contents.exromLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::Ultimax;
    contents.gameLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::EightK;
}

void Cartridge::determineWiringMode() {
    wiringMode = CartridgeWiringMode::None;
    setExromLine(true);
    setGameLine(true);
    wiringMode = wiringFor(chips, header[0x18], header[0x19]);
    setExromLine(wiringMode == CartridgeWiringMode::None || wiringMode == CartridgeWiringMode::Ultimax);
    setGameLine(wiringMode == CartridgeWiringMode::None || wiringMode == CartridgeWiringMode::EightK);
}

// ---- Loading ----

bool Cartridge::refuse(std::string message) {
    log(message);
    lastError_ = std::move(message);
    return false;
}

// Everything about an image that can be decided without touching the running machine.
bool Cartridge::checkImage(Contents& contents) {
    const std::vector<uint8_t>& bytes = contents.image;
    if (bytes.size() < kHeaderSize) return refuse("Error: Cartridge:: file is not correct size!");
    std::copy_n(bytes.begin(), kHeaderSize, contents.header.begin());
    if (std::memcmp(bytes.data(), kSignature, 16) != 0) return refuse("Error: Cartridge:: file is not a C64 cartridge!");
    std::string error;
    std::vector<std::string> warnings;
    const bool parsed = parsePackets(bytes, contents, error, &warnings);
    for (const std::string& warning : warnings) log(warning);
    if (!parsed) {
        log(error);
        return refuse("Error: Unable to read any chip sections in the ROM! (" + error + ")");
    }
    if (contents.chips.empty()) return refuse("Error: Unable to find a CHIP section in the ROM!");
    const uint16_t hardwareType = bigEndian16(bytes, 0x16);
    contents.mapperKind = mapHardwareType(hardwareType);
    // The mapper made once: made again to ask whether the kind has one, a flash cartridge's
    // megabyte would be cleared twice for every image.
    std::unique_ptr<CartridgeMapper> mapper = createMapper(contents.mapperKind);
    if (!mapper && static_cast<uint16_t>(contents.mapperKind) < static_cast<uint16_t>(MapperKind::None)) {
        return refuse("Error: " + std::string(nameOf(contents.mapperKind)) + " cartridges (hardware type " +
                      std::to_string(hardwareType) + ") are not supported yet");
    }
    if (const uint32_t ramSize = fixedRamSize(contents.mapperKind); ramSize != 0) {
        contents.cartRam.assign(ramSize, 0);
        contents.hasRam = true;
    }
    uint8_t lowest = contents.chips.front().bank;
    for (const ChipPacket& chip : contents.chips) lowest = std::min(lowest, chip.bank);
    contents.currentBank = lowest;
    decideWiring(contents);
    contents.mapper = std::move(mapper);
    return true;
}

bool Cartridge::prepareImage(const std::string& path, Contents& fresh) {
    lastError_.clear();
    std::error_code code;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), code);
    if (!code && size > kMaxImageSize) {
        return refuse("Error: the file is larger than 16 MiB and cannot be a cartridge image");
    }
    if (!readFile(path, fresh.image)) {
        lastError_ = "Error: Unable to load the ROM file!";
        throw std::runtime_error(lastError_);
    }
    if (!checkImage(fresh)) return false;
    if (fresh.mapper && fresh.mapper->hasPersistentData()) {
        fresh.persistencePath = fresh.mapper->persistsInImage() ? path : persistPath(path);
    }
    return true;
}

bool Cartridge::replaceWith(Contents& fresh) {
    const bool powerOnFirst = poweredAtLoad(fresh.mapperKind);
    // The running mapper's file first: loading the same image again must read what it wrote.
    savePersistentData();
    const MemoryView before = captureView();
    const bool placed = commit(fresh, before, [&] {
        if (!mapper) return loadBankIntoMemory();
        if (powerOnFirst) mapper->powerOn();
        if (!persistencePath.empty()) mapper->loadPersistentData(persistencePath);
        return mapper->loadBank(currentBank);
    });
    if (!placed) return refuse("Error: Unable to place bank " + std::to_string(fresh.currentBank) +
                               " of the image in the cartridge buffers");
    // The replaced cartridge already wrote its file above.
    settleReplaced(fresh, before, false);
    loggingEnabled = false;
    return true;
}

// ---- Swapping contents ----

Cartridge::Contents Cartridge::emptyContents() {
    Contents empty;
    empty.header[0x18] = empty.header[0x19] = 1;
    return empty;
}

void Cartridge::swapContents(Contents& other) {
    chips.swap(other.chips);
    image.swap(other.image);
    cartRam.swap(other.cartRam);
    std::swap(hasRam, other.hasRam);
    std::swap(ramLoadAddress, other.ramLoadAddress);
    std::swap(currentBank, other.currentBank);
    mapper.swap(other.mapper);
    std::swap(wiringMode, other.wiringMode);
    std::swap(romSize, other.romSize);
    std::swap(exromLine, other.exromLine);
    std::swap(gameLine, other.gameLine);
    std::swap(mapperKind, other.mapperKind);
    persistencePath.swap(other.persistencePath);
    std::swap(header, other.header);
}

Cartridge::MemoryView Cartridge::captureView() const {
    MemoryView view;
    if (memory) {
        view.roml = memory->cartLo;
        view.romh = memory->cartHi;
        view.ultimax = memory->cartHiE000;
        view.ramAtRoml = memory->cartRamAtRoml;
        view.ramAtRomh = memory->cartRamAtRomh;
        view.ramAtRomhAlone = memory->cartRamAtRomhAlone;
        view.decodesWrites = memory->cartridgeDecodesWrites;
    }
    return view;
}

void Cartridge::restoreView(const MemoryView& view) {
    if (!memory) return;
    memory->cartLo = view.roml;
    memory->cartHi = view.romh;
    memory->cartHiE000 = view.ultimax;
    memory->cartRamAtRoml = view.ramAtRoml;
    memory->cartRamAtRomh = view.ramAtRomh;
    memory->cartRamAtRomhAlone = view.ramAtRomhAlone;
    memory->cartridgeDecodesWrites = view.decodesWrites;
}

void Cartridge::clearRamSwitches() {
    ramWindowBase = 0;
    ramWindowMask = 0xFFFF;
    if (!memory) return;
    memory->cartRamAtRoml = false;
    memory->cartRamAtRomh = false;
    memory->cartRamAtRomhAlone = false;
    memory->cartridgeDecodesWrites = false;
}

// The new lines go through the setters so that their change is traced.
void Cartridge::applyLines(bool exrom, bool game) {
    setExromLine(exrom);
    setGameLine(game);
    if (memory) memory->refreshCartridgeView();
}

bool Cartridge::commit(Contents& fresh, const MemoryView& before, const std::function<bool()>& place) {
    const bool newExrom = fresh.exromLine;
    const bool newGame = fresh.gameLine;
    fresh.exromLine = exromLine;
    fresh.gameLine = gameLine;
    swapContents(fresh);  // `fresh` now holds the running cartridge, lines included
    exromLine = fresh.exromLine;
    gameLine = fresh.gameLine;
    clearRamSwitches();  // the replaced mapper's RAM view must not cover the new image
    if (mapper) {
        mapper->attachCartridge(this);
        mapper->attachMemory(memory);
    }
    refreshHooks();
    applyLines(newExrom, newGame);
    bool placed = false;
    try {
        placed = place();
    } catch (const std::exception&) {
        placed = false;
    }
    if (placed) return true;
    // Put the running cartridge back as it was: lines, contents, hooks and buffers.
    applyLines(fresh.exromLine, fresh.gameLine);
    fresh.exromLine = exromLine;
    fresh.gameLine = gameLine;
    swapContents(fresh);
    refreshHooks();
    restoreView(before);
    return false;
}

void Cartridge::settleReplaced(Contents& old, const MemoryView& view, bool keepForRollback) {
    if (keepForRollback && !replaced_) {
        replaced_ = std::make_unique<Replaced>();
        replaced_->contents = std::move(old);
        replaced_->view = view;
    }
    // Otherwise `old` (and its mapper) goes when the caller's copy does.
}
