// Cartridge image files: reading and checking them (the format itself is the parser's), the wiring
// decision, and the all-or-nothing switch from the running cartridge to a new one.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

MapperKind Cartridge::mapHardwareType(uint16_t hardwareType) {
    return CartridgeKinds::ofHardwareType(hardwareType);
}

// Asks by building a mapper and dropping it again, so a call costs as much as creating one. Kinds
// from None upwards count as supported without a mapper.
bool Cartridge::kindSupported(MapperKind kind) {
    return static_cast<uint16_t>(kind) >= static_cast<uint16_t>(MapperKind::None) || createMapper(kind) != nullptr;
}

// Only the last extension is replaced: "game.crt" gives "game.cartpersist" in the same directory.
// The text is copied by iterators because u8string() returns a different string type from C++20
// on.
std::string Cartridge::persistPath(const std::string& crtPath) {
    std::filesystem::path path = std::filesystem::u8path(crtPath);
    path.replace_extension(".cartpersist");
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool Cartridge::readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // Opening at the end makes tellg() report the file's size.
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
    // `bytes` changes only after the whole file has been read. A file of size 0 skips the read and
    // succeeds with an empty vector, which checkImage() then refuses.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        log("Failed to read file: " + path);
        return false;
    }
    bytes.swap(data);
    return true;
}

// Parses the port's own image into a local first, so a failed parse leaves the chips, the RAM and
// the ROM size as they were. Header, kind, bank, mapper and wiring are not updated here.
bool Cartridge::parseChipPackets() {
    Contents parsed;
    std::string error;
    std::vector<std::string> warnings;
    const bool parsedWell = CrtParser::parsePackets(image, parsed, error, &warnings);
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

void Cartridge::decideWiring(Contents& contents) {
    // Works on contents that are not in the port yet, so the lines are set as plain fields;
    // commit() later passes them through the setters. EightK, for example, gives EXROM false and
    // GAME true.
    const CartridgeWiringMode mode =
        CrtParser::wiringFor(contents.chips, contents.header[0x18], contents.header[0x19]);
    contents.wiringMode = mode;
    contents.exromLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::Ultimax;
    contents.gameLine = mode == CartridgeWiringMode::None || mode == CartridgeWiringMode::EightK;
}

// The counterpart of decideWiring() for the port itself: it reads the chips and header already
// there and drives the lines through the setters.
void Cartridge::determineWiringMode() {
    // The port goes back to no wiring with both lines high first, so the final setter calls start
    // from the same state whatever was set before.
    wiringMode = CartridgeWiringMode::None;
    setExromLine(true);
    setGameLine(true);
    wiringMode = CrtParser::wiringFor(chips, header[0x18], header[0x19]);
    setExromLine(wiringMode == CartridgeWiringMode::None || wiringMode == CartridgeWiringMode::Ultimax);
    setGameLine(wiringMode == CartridgeWiringMode::None || wiringMode == CartridgeWiringMode::EightK);
}

// ---- Loading ----

bool Cartridge::refuse(std::string message) {
    // Logged before the move, which leaves `message` without its text. The constant false lets
    // callers refuse and return in one statement.
    log(message);
    lastError_ = std::move(message);
    return false;
}

// Everything about an image that can be decided without touching the running machine.
bool Cartridge::checkImage(Contents& contents) {
    const std::vector<uint8_t>& bytes = contents.image;
    // Must come before the copy below, which takes kHeaderSize bytes without a check of its own.
    if (bytes.size() < kHeaderSize) return refuse("Error: Cartridge:: file is not correct size!");
    std::copy_n(bytes.begin(), kHeaderSize, contents.header.begin());
    if (!CrtParser::hasSignature(bytes)) return refuse("Error: Cartridge:: file is not a C64 cartridge!");
    std::string error;
    std::vector<std::string> warnings;
    const bool parsed = CrtParser::parsePackets(bytes, contents, error, &warnings);
    // The warnings come out before the parse result is tested, so a refused image still shows
    // them.
    for (const std::string& warning : warnings) log(warning);
    if (!parsed) {
        log(error);
        return refuse("Error: Unable to read any chip sections in the ROM! (" + error + ")");
    }
    if (contents.chips.empty()) return refuse("Error: Unable to find a CHIP section in the ROM!");
    const uint16_t hardwareType = CrtParser::hardwareType(bytes);
    contents.mapperKind = mapHardwareType(hardwareType);
    // The mapper made once: made again to ask whether the kind has one, a flash cartridge's
    // megabyte would be cleared twice for every image.
    std::unique_ptr<CartridgeMapper> mapper = createMapper(contents.mapperKind);
    // A known kind without a mapper is refused here, while None and higher numbers continue with a
    // null mapper.
    if (!mapper && static_cast<uint16_t>(contents.mapperKind) < static_cast<uint16_t>(MapperKind::None)) {
        return refuse("Error: " + std::string(CartridgeKinds::nameOf(contents.mapperKind)) +
                      " cartridges (hardware type " +
                      std::to_string(hardwareType) + ") are not supported yet");
    }
    // The kind's fixed RAM overrides what the parser found and starts as zeros.
    if (const uint32_t ramSize = fixedRamSize(contents.mapperKind); ramSize != 0) {
        contents.cartRam.assign(ramSize, 0);
        contents.hasRam = true;
    }
    // front() relies on the refusal of an empty chip list above. The lowest bank present is the
    // first one shown: chips in banks 3, 1 and 2 start with bank 1.
    uint8_t lowest = contents.chips.front().bank;
    for (const ChipPacket& chip : contents.chips) lowest = std::min(lowest, chip.bank);
    contents.currentBank = lowest;
    decideWiring(contents);
    // Handed over last; a refusal further up destroys the mapper with the local pointer and leaves
    // `contents.mapper` unset by this method.
    contents.mapper = std::move(mapper);
    return true;
}

// Has two ways to fail: an image that is refused returns false, while a file that cannot be read
// throws. Both leave the reason in lastError_.
bool Cartridge::prepareImage(const std::string& path, Contents& fresh) {
    lastError_.clear();
    std::error_code code;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), code);
    // If the size cannot be found out, the read below is tried anyway.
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
    // Asked before the switch, because after the swap `fresh` describes the replaced cartridge.
    const bool powerOnFirst = poweredAtLoad(fresh.mapperKind);
    // The running mapper's file first: loading the same image again must read what it wrote.
    savePersistentData();
    // Captured before commit(), which clears the RAM switches and lets the new cartridge overwrite
    // the buffers.
    const MemoryView before = captureView();
    // The lambda runs after the swap, so mapper, path and bank are those of the new cartridge. The
    // bank is placed last, once the mapper has been powered on and has its stored data.
    const bool placed = commit(fresh, before, [&] {
        if (!mapper) return loadBankIntoMemory();
        if (powerOnFirst) mapper->powerOn();
        if (!persistencePath.empty()) mapper->loadPersistentData(persistencePath);
        return mapper->loadBank(currentBank);
    });
    // After a failed commit() `fresh` holds the refused contents again, so the bank named is the
    // refused image's.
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
    // These are the header's EXROM and GAME bytes, which the wiring decision reads; 1 is a high
    // line, as with nothing plugged in.
    empty.header[0x18] = empty.header[0x19] = 1;
    return empty;
}

// Swapping twice restores both sides, which is how commit() undoes a switch. A field of the
// cartridge missing from this list would stay behind and mix two cartridges. The lines are
// exchanged directly, without the setters.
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

// Without a memory attached the view keeps its defaults, and restoreView() does nothing either.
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

// The RAM window goes back to base 0 and full mask even when no memory is attached; the switches
// exist only with one.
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
    // Both lines are set before the refresh, so the memory's view is worked out from the final
    // pair.
    setExromLine(exrom);
    setGameLine(game);
    if (memory) memory->refreshCartridgeView();
}

bool Cartridge::commit(Contents& fresh, const MemoryView& before, const std::function<bool()>& place) {
    // The new lines are set aside and `fresh` takes the running ones, so the swap leaves the
    // port's lines unchanged. applyLines() then makes the real change from old to new through the
    // setters.
    const bool newExrom = fresh.exromLine;
    const bool newGame = fresh.gameLine;
    fresh.exromLine = exromLine;
    fresh.gameLine = gameLine;
    swapContents(fresh);  // `fresh` now holds the running cartridge, lines included
    exromLine = fresh.exromLine;
    gameLine = fresh.gameLine;
    clearRamSwitches();  // the replaced mapper's RAM view must not cover the new image
    // Attached before `place` runs, since that calls into the mapper.
    if (mapper) {
        mapper->attachCartridge(this);
        mapper->attachMemory(memory);
    }
    refreshHooks();
    applyLines(newExrom, newGame);
    bool placed = false;
    // An exception derived from std::exception counts as a refusal, so it takes the same way back
    // as a false answer.
    try {
        placed = place();
    } catch (const std::exception&) {
        placed = false;
    }
    if (placed) return true;
    // Put the running cartridge back as it was: lines, contents, hooks and buffers.
    applyLines(fresh.exromLine, fresh.gameLine);
    // The same step in reverse: the port's lines are already the old ones, and copying them to
    // `fresh` keeps the swap from changing them again.
    fresh.exromLine = exromLine;
    fresh.gameLine = gameLine;
    swapContents(fresh);
    refreshHooks();
    // Comes last, so that it overwrites whatever the refused cartridge and the steps above put
    // into the buffers and switches.
    restoreView(before);
    return false;
}

void Cartridge::settleReplaced(Contents& old, const MemoryView& view, bool keepForRollback) {
    // The first cartridge kept wins: if A gives way to B and B to C before this is settled, A
    // stays for the rollback and B is not kept.
    if (keepForRollback && !replaced_) {
        replaced_ = std::make_unique<Replaced>();
        replaced_->contents = std::move(old);
        replaced_->view = view;
    }
    // Otherwise `old` (and its mapper) goes when the caller's copy does.
}
