#pragma once

#include <functional>
#include <memory>

#include "cartridge/CartridgeBufferView.h"
#include "cartridge/CartridgeContents.h"

class Cartridge;
class CartridgeMapper;

// The all-or-nothing switch from the running cartridge to a new one: the new contents are swapped
// in and their first bank placed; refused, the port's contents, lines, hooks and the memory's
// buffers go back exactly as they were. It keeps what a state load replaced until the machine load
// that caused it is settled, so a refused machine load can put the old cartridge back.
class CartridgeExchange {
public:
    explicit CartridgeExchange(Cartridge& port);
    ~CartridgeExchange();
    CartridgeExchange(const CartridgeExchange&) = delete;
    CartridgeExchange& operator=(const CartridgeExchange&) = delete;

    // Puts a read image in place of the running cartridge (whose file is written first) and
    // places its first bank; refused, everything stays as it was.
    bool replaceWith(CartridgeContents& fresh);
    // Swaps `fresh` in, attaches its mapper and runs `place`; refused, it puts the old contents and
    // `before` back and answers false. On success `fresh` holds the contents that were replaced.
    bool commit(CartridgeContents& fresh, const CartridgeBufferView& before, const std::function<bool()>& place);
    void settleReplaced(CartridgeContents& old, const CartridgeBufferView& view, bool keepForRollback);
    bool restoreReplaced();
    void dropReplaced();
    // Every field back to an empty port; the mapper goes without writing its file.
    void emptyPort();
    // Puts `fresh` in place of the running mapper, attached to the port and its memory.
    void installMapper(std::unique_ptr<CartridgeMapper> fresh);

private:
    struct Replaced {
        CartridgeContents contents;
        CartridgeBufferView view;
    };

    void swapContents(CartridgeContents& other);
    void applyLines(bool exrom, bool game);
    // The memory's cartridge-RAM switches belong to the mapper that set them: cleared whenever a
    // mapper is taken out, so the next image shows its own ROM.
    void clearRamSwitches();
    void attachMapper();

    Cartridge& port_;
    std::unique_ptr<Replaced> replaced_;
};
