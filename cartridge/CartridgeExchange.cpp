// The switch from the running cartridge to a new one, all or nothing, and back after a refused
// machine load.

#include "cartridge/CartridgeExchange.h"

#include <exception>
#include <string>
#include <utility>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"
#include "cartridge/KindLoadRules.h"
#include "diagnostics/RegularFile.h"

CartridgeExchange::CartridgeExchange(Cartridge& port) : port_(port) {}

CartridgeExchange::~CartridgeExchange() = default;

bool CartridgeExchange::replaceWith(CartridgeContents& fresh) {
    const bool powerOnFirst = KindLoadRules::poweredAtLoad(fresh.mapperKind);
    // The running mapper's file first: loading the same image again must read what it wrote.
    port_.savePersistentData();
    const CartridgeBufferView before = CartridgeBufferView::capture(port_.memory);
    const bool placed = commit(fresh, before, [&] {
        // The header's lines stand until the mapper sets any.
        port_.linesFromHeader = true;
        CartridgeMapper* mapper = port_.mapper.get();
        if (!mapper) return port_.loadBankIntoMemory();
        if (powerOnFirst) mapper->powerOn();
        // Something other than a file where the persistence file goes (a FIFO would hold the read)
        // is passed over: the cartridge starts from its image, and the write at the end says why.
        if (!port_.persistencePath.empty() && RegularFile::refusal("", port_.persistencePath).empty())
            mapper->loadPersistentData(port_.persistencePath);
        return mapper->loadBank(port_.currentBank);
    });
    if (!placed) return port_.refuse("Error: Unable to place bank " + std::to_string(fresh.currentBank) +
                                     " of the image in the cartridge buffers");
    // The replaced cartridge already wrote its file above.
    settleReplaced(fresh, before, false);
    port_.loggingEnabled = false;
    return true;
}

bool CartridgeExchange::commit(CartridgeContents& fresh, const CartridgeBufferView& before,
                               const std::function<bool()>& place) {
    const bool newExrom = fresh.exromLine;
    const bool newGame = fresh.gameLine;
    fresh.exromLine = port_.exromLine;
    fresh.gameLine = port_.gameLine;
    swapContents(fresh);  // `fresh` now holds the running cartridge, lines included
    port_.exromLine = fresh.exromLine;
    port_.gameLine = fresh.gameLine;
    clearRamSwitches();  // the replaced mapper's RAM view must not cover the new image
    attachMapper();
    port_.refreshHooks();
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
    fresh.exromLine = port_.exromLine;
    fresh.gameLine = port_.gameLine;
    swapContents(fresh);
    port_.refreshHooks();
    before.restoreTo(port_.memory);
    return false;
}

void CartridgeExchange::settleReplaced(CartridgeContents& old, const CartridgeBufferView& view,
                                       bool keepForRollback) {
    if (keepForRollback && !replaced_) {
        replaced_ = std::make_unique<Replaced>();
        replaced_->contents = std::move(old);
        replaced_->view = view;
    }
    // Otherwise `old` (and its mapper) goes when the caller's copy does.
}

bool CartridgeExchange::restoreReplaced() {
    if (!replaced_) return false;
    std::unique_ptr<Replaced> held = std::move(replaced_);
    port_.notice_.clear();
    CartridgeContents& old = held->contents;
    applyLines(old.exromLine, old.gameLine);
    old.exromLine = port_.exromLine;
    old.gameLine = port_.gameLine;
    swapContents(old);
    port_.refreshHooks();
    held->view.restoreTo(port_.memory);
    if (port_.memory) port_.memory->refreshCartridgeView();
    return true;
}

void CartridgeExchange::dropReplaced() { replaced_.reset(); }

void CartridgeExchange::emptyPort() {
    CartridgeContents empty = CartridgeContents::empty();
    swapContents(empty);
    clearRamSwitches();
    port_.loggingEnabled = false;
    port_.refreshHooks();
    if (port_.memory) port_.memory->refreshCartridgeView();
}

void CartridgeExchange::installMapper(std::unique_ptr<CartridgeMapper> fresh) {
    port_.mapper = std::move(fresh);
    clearRamSwitches();
    attachMapper();
    port_.refreshHooks();
}

void CartridgeExchange::swapContents(CartridgeContents& other) {
    Cartridge& p = port_;
    p.chips.swap(other.chips);
    p.image.swap(other.image);
    p.cartRam.swap(other.cartRam);
    std::swap(p.hasRam, other.hasRam);
    std::swap(p.ramLoadAddress, other.ramLoadAddress);
    std::swap(p.currentBank, other.currentBank);
    p.mapper.swap(other.mapper);
    std::swap(p.wiringMode, other.wiringMode);
    std::swap(p.romSize, other.romSize);
    std::swap(p.exromLine, other.exromLine);
    std::swap(p.gameLine, other.gameLine);
    std::swap(p.linesFromHeader, other.linesFromHeader);
    std::swap(p.mapperKind, other.mapperKind);
    p.persistencePath.swap(other.persistencePath);
    std::swap(p.header, other.header);
}

void CartridgeExchange::clearRamSwitches() {
    port_.ramWindowBase = 0;
    port_.ramWindowMask = 0xFFFF;
    ExpansionPortBus* memory = port_.memory;
    if (!memory) return;
    memory->cartRamAtRoml = false;
    memory->cartRamAtRomh = false;
    memory->cartRamAtRomhAlone = false;
    memory->cartridgeDecodesWrites = false;
}

// The new lines go through the setters so that their change is traced.
void CartridgeExchange::applyLines(bool exrom, bool game) {
    port_.setExromLine(exrom);
    port_.setGameLine(game);
    if (port_.memory) port_.memory->refreshCartridgeView();
}

void CartridgeExchange::attachMapper() {
    if (!port_.mapper) return;
    port_.mapper->attachCartridge(&port_);
    port_.mapper->attachMemory(port_.memory);
}
