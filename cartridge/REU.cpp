/*
 * Models the registers, transfer control, saved state and monitor texts of a RAM expansion unit
 * that moves bytes by DMA. A command write either starts a transfer through executeDma or arms it
 * for ff00Written; the transfer member then works through the bus cycles, and endTransfer gives
 * the bus back, reloads the counters on autoload and refreshes the interrupt. Addresses and length
 * exist twice: the start latches hold what was written, the counters how far a transfer has come.
 * A change to status or irqMask must be followed by updateInterrupt, which derives the pending bit
 * and drives the interrupt line. Loading a state and running the self-test both go through one
 * Registers record, so a new register belongs there too.
 */
#include "cartridge/REU.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cartridge/ExpansionPortBus.h"
#include "cpu/IRQLine.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

constexpr uint8_t kExecute = 0x80;
constexpr uint8_t kAutoload = 0x20;
// With this bit clear, an execute command only arms the unit and the transfer waits for a write to
// $FF00.
constexpr uint8_t kStartAtOnce = 0x10;
// The layout saveState writes and the newest one loadState accepts; a new field needs a higher
// number and a branch in loadState for chunks that end before it.
constexpr uint32_t kStateVersion = 5;

// Fills a fixed number of digits from the right, so higher digits are cut off and short values get
// leading zeros: hex(0x1A, 4) gives "001A", hex(0x1234, 2) gives "34".
std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = kDigits[value & 0xF];
    return text;
}

const char* yesNo(bool flag) { return flag ? "Y" : "N"; }

uint16_t withLow(uint16_t pair, uint8_t value) { return static_cast<uint16_t>((pair & 0xFF00) | value); }

// The shift binds tighter than the OR, so only the value moves up: pair $1234 with value $AB gives
// $AB34.
uint16_t withHigh(uint16_t pair, uint8_t value) { return static_cast<uint16_t>((pair & 0x00FF) | value << 8); }

// The DRAM cells come up as $FF and $00 in turn from byte to byte, the other way round in the upper
// half of each 256 KB (on a 1764, what reads of banks 0-3 leave in the data latch show it).
void fillPowerUpPattern(std::vector<uint8_t>& ram, uint32_t size) {
    // Bit 17 of the address, the upper 128 KB of each 256 KB, inverts the alternation: $00000
    // holds $FF and $00001 holds $00, while $20000 holds $00 and $20001 holds $FF.
    ram.resize(size);
    for (uint32_t address = 0; address < size; ++address)
        ram[address] = ((address ^ (address >> 17)) & 1) != 0 ? 0x00 : 0xFF;
}

std::string unavailable() { return "REU RAM unavailable - REU disabled\n"; }

}  // namespace

REU::REU() = default;

REU::~REU() = default;

uint8_t REU::bankBits() const { return bankBitsOf(model); }

// Codes 4 to 8 give $0F, $1F, $3F, $7F and $FF; the other codes, 0 included, fall back to three
// bits.
uint8_t REU::bankBitsOf(REUModel unit) {
    // The 8726 keeps three bank bits; the larger units widen the register by one bit per doubling.
    if (unit >= 4 && unit <= 8) return static_cast<uint8_t>((0x10u << (unit - 4)) - 1);
    return 0x07;
}

// ---- registers ----------------------------------------------------------------------------------

uint8_t REU::peekRegister(uint16_t address) const {
    // The low five bits pick the register, so $DF21 reads the same as $DF01. Bits the chip does
    // not keep are ORed in as 1 here and stay 0 in the fields: with three bank bits, bank 2 reads
    // as $FA.
    switch (address & 0x1F) {
        case 0: return status;
        case 1: return command;
        case 2: return c64Address & 0xFF;
        case 3: return c64Address >> 8;
        case 4: return reuAddress & 0xFF;
        case 5: return reuAddress >> 8;
        case 6: return static_cast<uint8_t>(reuBank | ~bankBits());
        case 7: return transferLength & 0xFF;
        case 8: return transferLength >> 8;
        case 9: return irqMask | 0x1F;
        case 10: return addressControl | 0x3F;
        default: return 0xFF;
    }
}

// The value is taken before the flags are cleared, so the reader still sees what caused the
// interrupt. Reads of the other registers change nothing.
uint8_t REU::readRegister(uint16_t address) {
    const uint8_t value = peekRegister(address);
    if ((address & 0x1F) == 0) {
        // A handler acknowledges the unit by reading its status.
        status &= static_cast<uint8_t>(~(kPending | kEndOfBlock | kVerifyError));
        // With both source flags gone no interrupt is due, so this releases the line as well.
        updateInterrupt();
    }
    return value;
}

void REU::writeRegister(uint16_t address, uint8_t value) {
    switch (address & 0x1F) {
        case 1:
            // Each command write first cancels a start still waiting for $FF00; only a new execute
            // bit with bit 4 clear arms it again.
            command = value;
            armedForFf00 = false;
            if (value & kExecute) {
                if (value & kStartAtOnce) {
                    // This only marks the transfer as running and takes the processor off the bus;
                    // no byte moves inside the register write.
                    executeDma();
                } else {
                    armedForFf00 = true;
                }
            }
            break;
        // A write goes to the reload latch and the whole latch is copied to the counter: writing one
        // byte of a pair also puts back the other byte last written, not the one the counter reached.
        case 2: c64Address = startC64Address = withLow(startC64Address, value); break;
        // If $1000 was written and the counter has reached $1010, writing $20 here sets latch and
        // counter to $2000, not $2010.
        case 3: c64Address = startC64Address = withHigh(startC64Address, value); break;
        case 4: reuAddress = startReuAddress = withLow(startReuAddress, value); break;
        case 5: reuAddress = startReuAddress = withHigh(startReuAddress, value); break;
        // Bank bits the model lacks are dropped on the way in, so the stored bank stays within
        // what the chip can hold.
        case 6: startBank = reuBank = value & bankBits(); break;
        case 7: transferLength = startLength = withLow(startLength, value); break;
        case 8: transferLength = startLength = withHigh(startLength, value); break;
        case 9:
            // Enabling a source whose status flag is already set makes the interrupt due at once,
            // hence the update after the write.
            irqMask = value & 0xE0;
            updateInterrupt();
            break;
        case 10: addressControl = value & 0xC0; break;
        default: break;  // the status register is read only; $0B-$1F are not connected
    }
}

// The flag is cleared before the start, so one armed command gives one transfer and later writes
// to $FF00 do nothing.
void REU::ff00Written() {
    if (!armedForFf00) return;
    armedForFf00 = false;
    executeDma();
}

// The order matters: setRegisters writes a zero status, so the model's size bits go in after it,
// and updateInterrupt comes last to release a line the former unit may have held. The record's
// zeroed dmaActive and armedForFf00 drop a running or waiting transfer.
void REU::setModel(REUModel code) {
    holdProcessor(false);
    model = code;
    fillPowerUpPattern(ram, REUModelTable::ramSizeOf(code));
    Registers reset{};
    reset.command = kStartAtOnce;
    // Latch and counter start out equal, so an autoload before the first length write also gives
    // $FFFF.
    reset.transferLength = reset.startLength = 0xFFFF;
    setRegisters(reset);
    status = REUModelTable::sizeBitsOf(code);
    updateInterrupt();
}

// Stops without going through endTransfer, so there is no autoload and the command register keeps
// its execute bit. The processor is released only if a transfer was holding it.
void REU::machineReset() {
    armedForFf00 = false;
    if (!dmaActive) return;
    dmaActive = false;
    transfer.stop();
    holdProcessor(false);
}

// Needs the master enable in bit 7 and at least one source whose enable and status flag are both
// set; the two share a bit position in mask and status. Mask $C0 with status $40 is due, mask $A0
// with status $40 is not.
bool REU::interruptDue() const {
    return (irqMask & 0x80) &&
           (((irqMask & kEndOfBlock) && (status & kEndOfBlock)) || ((irqMask & kVerifyError) && (status & kVerifyError)));
}

// Works from the present mask and flags alone, so calling it again is harmless. Without a
// connected line the pending bit is still kept up to date.
void REU::updateInterrupt() {
    const bool due = interruptDue();
    status = static_cast<uint8_t>(due ? status | kPending : status & ~kPending);
    if (irqLine) {
        if (due) {
            irqLine->raise(IrqSource::Reu);
        } else {
            irqLine->clear(IrqSource::Reu);
        }
    }
}

// The values are matched to the Registers fields by position; swapping two of the same type would
// still compile and mix them up.
REU::Registers REU::registers() const {
    return {status,          command,         c64Address,  reuAddress,   reuBank,        transferLength,
            irqMask,         addressControl,  startC64Address, startReuAddress, startBank, startLength,
            armedForFf00,    dmaActive,       transfer.progress()};
}

// Does not touch the interrupt line: callers finish with updateInterrupt once status and mask have
// their final values.
void REU::setRegisters(const Registers& r) {
    status = r.status;
    command = r.command;
    c64Address = r.c64Address;
    reuAddress = r.reuAddress;
    reuBank = r.reuBank;
    transferLength = r.transferLength;
    irqMask = r.irqMask;
    addressControl = r.addressControl;
    startC64Address = r.startC64Address;
    startReuAddress = r.startReuAddress;
    startBank = r.startBank;
    startLength = r.startLength;
    armedForFf00 = r.armedForFf00;
    dmaActive = r.dmaActive;
    transfer.setProgress(r.progress);
    // The bus hold is not a saved field of its own; it follows from dmaActive, so a restored
    // transfer stops the processor again and an idle record lets it go.
    holdProcessor(dmaActive);
}

// ---- transfer -----------------------------------------------------------------------------------

void REU::holdProcessor(bool held) {
    if (memory) memory->processorOffBus = held;
}

// A start is ignored while the unit is off, has no bus or is already moving bytes, so a second
// command cannot restart a running transfer.
void REU::executeDma() {
    if (!isEnabled() || memory == nullptr || dmaActive) return;
    dmaActive = true;
    // Without a connected BA line the level counts as high.
    transfer.start(baLine == nullptr || *baLine);
    holdProcessor(true);
}

// Closes a transfer in the order the next one relies on: dmaActive has to be false before
// executeDma accepts another start.
void REU::endTransfer() {
    dmaActive = false;
    transfer.stop();
    holdProcessor(false);
    // The execute bit clears and the $FF00 decode is off again once a transfer has run.
    command = static_cast<uint8_t>((command & ~kExecute) | kStartAtOnce);
    // The autoload bit survives the change above: command $A1 has become $31. Without autoload the
    // counters stay where the transfer left them, and the next command continues from there.
    if (command & kAutoload) {
        c64Address = startC64Address;
        reuAddress = startReuAddress;
        reuBank = startBank;
        transferLength = startLength;
    }
    // The end-of-block and verify flags take effect on the interrupt line here.
    updateInterrupt();
}

// BA is passed as high so that no cycle is spent waiting for the VIC. The loop ends only when
// dmaActive drops, and an idle unit returns at once.
void REU::finishTransfer() {
    while (dmaActive) dmaCycle(true);
}

// ---- saved state --------------------------------------------------------------------------------

void REU::saveState(StateWriter& writer) const {
    // The order is the one loadState reads. Version 1 ends after the RAM, version 2 after the
    // start latches, version 3 after the data latch, versions 4 and 5 after the BA level.
    writer.beginChunk("REU0");
    writer.writeU32(kStateVersion);
    writer.writeU8(status);
    writer.writeU8(command);
    writer.writeU16(c64Address);
    writer.writeU16(reuAddress);
    writer.writeU8(reuBank);
    writer.writeU16(transferLength);
    writer.writeU8(irqMask);
    writer.writeU8(addressControl);
    writer.writeByteVector(ram);
    writer.writeU8(armedForFf00 ? 1 : 0);
    writer.writeU16(startC64Address);
    writer.writeU16(startReuAddress);
    writer.writeU8(startBank);
    writer.writeU16(startLength);
    writer.writeU8(dmaActive ? 1 : 0);
    const REUTransfer::Progress& progress = transfer.progress();
    writer.writeU8(transfer.phaseCode());
    writer.writeU8(progress.swapC64);
    writer.writeU8(progress.swapReu);
    writer.writeU8(progress.dataLatch);
    writer.writeU8(progress.baWasHigh ? 1 : 0);
    writer.endChunk();
}

// Reads into locals first, so a chunk that is cut short or refused leaves the unit as it was. Only
// after savedUnitFits agrees are RAM and registers replaced.
bool REU::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("REU0")) return false;
    Registers r{};
    std::vector<uint8_t> loaded;
    uint32_t version = 0;
    const bool ok = reader.readChunk(header, [&] {
        // Version 0 and versions newer than this code are turned down before the fields are read.
        if (!reader.readU32(version) || version < 1 || version > kStateVersion) return false;
        if (!reader.readU8(r.status) || !reader.readU8(r.command) || !reader.readU16(r.c64Address) ||
            !reader.readU16(r.reuAddress) || !reader.readU8(r.reuBank) || !reader.readU16(r.transferLength) ||
            !reader.readU8(r.irqMask) || !reader.readU8(r.addressControl) || !reader.readByteVector(loaded))
            return false;
        // Only whole units are ever saved; any other length is a damaged chunk.
        if (!REUModelTable::validRamLength(loaded.size())) return reader.refuse("REU RAM size", int64_t(loaded.size()));
        if (version == 1) {
            // The older layout has no transfer state: idle, autoload back to the loaded registers.
            r.startC64Address = r.c64Address;
            // Latches equal to the counters make a later autoload return to the loaded values
            // instead of to zero.
            r.startReuAddress = r.reuAddress;
            r.startBank = r.reuBank;
            r.startLength = r.transferLength;
            r.progress.dataLatch = 0xFF;
            r.progress.baWasHigh = true;
            return !reader.canRead(1);
        }
        uint8_t armed = 0;
        if (!reader.readU8(armed) || !reader.readU16(r.startC64Address) || !reader.readU16(r.startReuAddress) ||
            !reader.readU8(r.startBank) || !reader.readU16(r.startLength))
            return false;
        // Flags are stored as 0 or 1; another value means the fields do not line up.
        if (armed > 1) return reader.refuse("REU $FF00 trigger flag", armed);
        r.armedForFf00 = armed != 0;
        // Defaults for version 2, which ends before the latch and BA fields; later versions
        // overwrite them below.
        r.progress.dataLatch = 0xFF;
        r.progress.baWasHigh = true;
        if (version == 2) return !reader.canRead(1);
        // A transfer under way travels with the state and goes on from the same byte.
        uint8_t active = 0, phase = 0;
        // Version 5 adds a swap's held read (3), a read waiting for BA (4) and a kept read (5).
        const uint8_t lastPhase = version >= 5 ? 5 : 2;
        if (!reader.readU8(active) || !reader.readU8(phase) || !reader.readU8(r.progress.swapC64) ||
            !reader.readU8(r.progress.swapReu) || !reader.readU8(r.progress.dataLatch))
            return false;
        // An idle unit has to be in phase 0, so a phase without a running transfer is refused
        // together with codes the version does not define.
        if (active > 1) return reader.refuse("REU transfer flag", active);
        if (phase > lastPhase || (active == 0 && phase != 0)) return reader.refuse("REU transfer phase", phase);
        r.dmaActive = active != 0;
        r.progress.swapStep = REUTransfer::swapStepOf(phase);
        r.progress.verifyStopPending = phase == 2;
        // Version 3 holds no BA level, so its transfers go on as if BA had been high.
        r.progress.baWasHigh = true;
        if (version == 3) return !reader.canRead(1);
        uint8_t ba = 0;
        if (!reader.readU8(ba)) return false;
        if (ba > 1) return reader.refuse("REU BA level", ba);
        r.progress.baWasHigh = ba != 0;
        return !reader.canRead(1);
    });
    if (!ok || !savedUnitFits(reader, r, loaded.size(), version)) return false;
    // The model stays as selected (the media record re-selects the saved one before this chunk);
    // the saved RAM is fitted to it.
    const uint32_t size = REUModelTable::ramSizeOf(model);
    // No RAM on the selected model means there is nothing to move: the waiting or running transfer
    // is dropped, since mask() of an empty RAM has all bits set and would not keep an address
    // inside it.
    if (size == 0) {
        model = 0;
        ram.clear();
        r.dmaActive = r.progress.verifyStopPending = r.armedForFf00 = false;
        r.progress.swapStep = REUTransfer::SwapStep::Read;
    } else {
        // A larger unit gets zeros above the saved bytes, a smaller one loses the saved bytes past
        // its end.
        loaded.resize(size, 0);
        ram = std::move(loaded);
    }
    // The raw record goes in first and the masks below then trim it to the fitted model.
    setRegisters(r);
    // The size bit and the bank bits describe the unit that is fitted, not the one that was saved;
    // older states kept the version bit, which the chip reads as 0, and all bits of every register.
    status = static_cast<uint8_t>((status & 0xE0) | REUModelTable::sizeBitsOf(model));
    reuBank &= bankBits();
    startBank &= bankBits();
    irqMask &= 0xE0;
    addressControl &= 0xC0;
    // Runs after the masking, so the pending bit and the line follow from the trimmed values and
    // not from the saved pending bit.
    updateInterrupt();
    return true;
}

bool REU::savedUnitFits(StateReader& reader, const Registers& r, size_t ramSize, uint32_t version) {
    // The RAM's length tells the unit that saved the chunk (none: a unit that was off, with no
    // transfer). Since version 3 its registers hold only the bits that unit's chip keeps.
    REUModel saved = 0;
    while (saved < 8 && REUModelTable::ramSizeOf(saved) != ramSize) ++saved;
    // The search takes the lowest code with that RAM size and ends at 8 without comparing it; the
    // length check in loadState has to come first.
    if (saved == 0 && (r.dmaActive || r.armedForFf00)) return reader.refuse("REU transfer", "runs on a unit that is off");
    if (version < 3) return true;
    // A unit with three bank bits can hold banks 0 to 7, so a saved bank of $08 marks the chunk as
    // damaged. Both the counter and its latch are checked.
    const uint8_t keptBank = bankBitsOf(saved);
    if ((r.reuBank & ~keptBank) != 0 || (r.startBank & ~keptBank) != 0) return reader.refuse("REU bank register");
    if ((r.irqMask & 0x1F) != 0) return reader.refuse("REU interrupt mask", r.irqMask);
    if ((r.addressControl & 0x3F) != 0) return reader.refuse("REU address control", r.addressControl);
    return true;
}

// ---- monitor back ends --------------------------------------------------------------------------

std::string REU::formatHex(uint32_t value) { return hex(value & 0xFF, 2); }

// Only the low two bits count, so the whole command byte may be passed: $B1 names "REU->C64".
std::string REU::transferTypeName(uint8_t type) {
    static const char* const kNames[] = {"C64->REU", "REU->C64", "SWAP", "VERIFY"};
    return kNames[type & 3];
}

std::string REU::clearRam() {
    if (!isEnabled()) return unavailable();
    std::fill(ram.begin(), ram.end(), uint8_t{0});
    return std::string("REU RAM cleared: ") + REUModelTable::sizeText(model) + "\n";
}

// Addresses past the end wrap around: with 512 KB, $080010 reads $000010, and the text shows the
// wrapped address.
std::string REU::peek(uint32_t address) const {
    if (!isEnabled()) return unavailable();
    const uint32_t a = address & mask();
    return "REU[$" + hex(a, 6) + "] = $" + formatHex(ram[a]) + "\n";
}

std::string REU::poke(uint32_t address, uint8_t value) {
    if (!isEnabled()) return unavailable();
    const uint32_t a = address & mask();
    ram[a] = value;
    return "Updated $" + hex(a, 6) + " with value: $" + formatHex(value) + "\n";
}

// A count of 0 fills one byte. The fill wraps at the end of RAM, and the reported end is computed
// from the full count: with 512 KB, two bytes from $07FFFF are shown as $07FFFF-$000000.
std::string REU::fill(uint32_t start, uint32_t count, uint8_t value) {
    if (!isEnabled()) return unavailable();
    const uint32_t s = start & mask();
    const uint32_t n = count == 0 ? 1 : count;
    // Past one whole RAM the fill only repeats itself: stop there.
    const uint32_t writes = std::min<uint32_t>(n, static_cast<uint32_t>(ram.size()));
    for (uint32_t i = 0; i < writes; ++i) ram[(s + i) & mask()] = value;
    return "Filled REU RAM $" + hex(s, 6) + "-$" + hex((s + n - 1) & mask(), 6) + " with $" + formatHex(value) +
           "\n";
}

// A count of 0 shows 16 bytes and larger counts stop at 256, which keeps the text to 16 lines.
// Addresses wrap within the RAM.
std::string REU::dumpRam(uint32_t start, uint32_t count) const {
    if (!isEnabled()) return unavailable();
    const uint32_t s = start & mask();
    const uint32_t n = count == 0 ? 16 : std::min<uint32_t>(count, 256);
    std::string text = "REU RAM dump from $" + hex(s, 6) + ", " + std::to_string(n) + " bytes:\n";
    for (uint32_t line = 0; line < n; line += 16) {
        text += hex((s + line) & mask(), 6) + ": ";
        std::string chars;
        for (uint32_t column = 0; column < 16; ++column) {
            // Blanks in a short last line keep the character column aligned: 20 bytes give a
            // second line with 4 values and 12 gaps.
            if (line + column >= n) {
                text += "   ";
                continue;
            }
            const uint8_t byte = ram[(s + line + column) & mask()];
            text += formatHex(byte) + " ";
            chars += (byte >= 32 && byte <= 126) ? static_cast<char>(byte) : '.';
        }
        text += " " + chars + "\n";
    }
    return text;
}

// Prints the stored fields, not what the processor would read: a bank of 0 on a unit with three
// bank bits shows as $00 here, while $DF06 reads $F8. Status is not acknowledged.
std::string REU::describeRegisters() const {
    if (!isEnabled()) return unavailable();
    const auto reg = [](const char* label, uint8_t value) { return std::string(label) + formatHex(value); };
    return "REU Registers:\n" + reg("  DF00=$", status) + reg(" DF01=$", command) + reg(" DF02=$", c64Address & 0xFF) +
           reg(" DF03=$", c64Address >> 8) + "\n" + reg("  DF04=$", reuAddress & 0xFF) +
           reg(" DF05=$", reuAddress >> 8) + reg(" DF06=$", reuBank) + reg(" DF07=$", transferLength & 0xFF) + "\n" +
           reg("  DF08=$", transferLength >> 8) + reg(" DF09=$", irqMask) + reg(" DF0A=$", addressControl) + "\n";
}

std::string REU::describeIrq() const {
    if (!isEnabled()) return unavailable();
    std::string text = "REU IRQ:\n";
    text += std::string("  Status pending:  ") + yesNo(status & kPending) + "\n";
    // Worked out from mask and flags, so it answers even when no line is connected.
    text += std::string("  IRQ line:        ") + (interruptDue() ? "active" : "inactive") + "\n";
    text += "  IRQ mask:        $" + formatHex(irqMask) + "\n";
    text += std::string("  IRQ enable:      ") + yesNo(irqMask & 0x80) + "\n";
    text += std::string("  EOB IRQ enable:  ") + yesNo(irqMask & 0x40) + "\n";
    text += std::string("  Verify IRQ en:   ") + yesNo(irqMask & 0x20) + "\n";
    text += "\nSources:\n";
    text += std::string("  End of block:    ") + yesNo(status & kEndOfBlock) + "\n";
    text += std::string("  Verify error:    ") + yesNo(status & kVerifyError) + "\n";
    return text;
}

std::string REU::describeStatus() const {
    std::string text = std::string("REU: ") + (isEnabled() ? "Enabled" : "Disabled") + "\n";
    text += std::string("Model: ") + REUModelTable::modelText(model) + "\n";
    text += std::string("Size:  ") + REUModelTable::sizeText(model) + "\n";
    // The rest needs RAM, as the top address comes from mask(); a disabled unit gets only the
    // three lines above.
    if (!isEnabled()) return text;
    text += "RAM:   $000000-$" + hex(mask(), 6) + "\n";
    text += "\nStatus:\n";
    text += "  $DF00 Status:  $" + formatHex(status) + "  size=" + yesNo(status & REUModelTable::kSizeBit) +
            " verifyErr=" + yesNo(status & kVerifyError) + " endBlock=" + yesNo(status & kEndOfBlock) +
            " irq=" + yesNo(status & kPending) + "\n";
    text += "  $DF01 Command: $" + formatHex(command) + "  execute=" + yesNo(command & kExecute) +
            " type=" + transferTypeName(command) + " autoload=" + yesNo(command & kAutoload) + "\n";
    text += "\nTransfer:\n";
    text += "  C64 address:   $" + hex(c64Address, 4) + "\n";
    text += "  REU address:   $" + hex(reuAddress24(), 6) + "\n";
    // A length register of 0 stands for a full 64 KB.
    text += "  Length:        $" + hex(transferLength, 4) + " / " +
            std::to_string(transferLength == 0 ? 65536u : uint32_t{transferLength}) + " bytes\n";
    if (dmaActive) text += std::string("  Running:       ") + transferTypeName(command) + ", holding the bus\n";
    text += "\nControl:\n";
    text += "  IRQ mask:      $" + formatHex(irqMask) + "  irqEnable=" + yesNo(irqMask & 0x80) +
            " eobIrq=" + yesNo(irqMask & 0x40) + " verifyIrq=" + yesNo(irqMask & 0x20) + "\n";
    // A set bit holds its address still, so the increment answers are the inverse of the bits.
    text += "  Addr control:  $" + formatHex(addressControl) + "  incC64=" + yesNo(!(addressControl & kFixC64)) +
            " incREU=" + yesNo(!(addressControl & kFixReu)) + "\n";
    return text;
}

// The caller must make sure the unit is enabled, has a bus and is idle, or executeDma starts
// nothing. The 24-bit address is split into bank and offset: $000110 becomes bank 0, address
// $0110. Only the counters are set, and as the command has no autoload bit the start latches are
// neither used nor changed.
void REU::runOneTransfer(uint8_t type, uint16_t c64, uint32_t reu, uint16_t length) {
    c64Address = c64;
    reuAddress = static_cast<uint16_t>(reu);
    reuBank = static_cast<uint8_t>(reu >> 16);
    transferLength = length;
    addressControl = 0;
    command = static_cast<uint8_t>(kExecute | kStartAtOnce | type);
    executeDma();
    finishTransfer();
}

// Runs real transfers on live memory, so it borrows $2000-$200F and seven cells of REU RAM and
// puts them back with the registers afterwards.
std::string REU::selfTest() {
    std::string text = "REU self-test:\n";
    const bool ready = isEnabled() && memory != nullptr;
    text += std::string("  Enabled:                       ") + (ready ? "PASS" : "FAIL") + "\n";
    if (!ready) return text + "\nResult: FAIL - REU is disabled or memory is not attached\n";
    // A running transfer would have its counters and progress overwritten by the test's own
    // transfers.
    if (dmaActive) return text + "\nResult: FAIL - a transfer is running\n";

    ExpansionPortBus& c64 = *memory;
    std::array<uint8_t, 16> savedC64{};
    for (uint16_t i = 0; i < savedC64.size(); ++i) savedC64[i] = c64.dmaRead(uint16_t(0x2000 + i));
    // These are the REU cells the transfers below write; a test that uses another cell must add it
    // here or its old value is lost.
    static constexpr std::array<uint32_t, 7> kTouched{0x100, 0x110, 0x111, 0x112, 0x113, 0x120, 0x130};
    std::array<uint8_t, kTouched.size()> savedReu{};
    for (size_t i = 0; i < kTouched.size(); ++i) savedReu[i] = ram[kTouched[i] & mask()];
    const Registers savedRegisters = registers();

    bool allPass = true;
    // One failed check decides the final result, but the remaining checks still run and report.
    const auto line = [&](const char* label, bool pass) {
        allPass = allPass && pass;
        text += std::string(label) + (pass ? "PASS" : "FAIL") + "\n";
    };

    c64.dmaWrite(0x2000, 0x5A);
    runOneTransfer(0, 0x2000, 0x000100, 1);
    // Clearing the byte in between makes sure that the $5A found afterwards came back from the
    // REU.
    c64.dmaWrite(0x2000, 0x00);
    runOneTransfer(1, 0x2000, 0x000100, 1);
    line("  C64->REU / REU->C64 roundtrip: ", c64.dmaRead(0x2000) == 0x5A);

    static constexpr uint8_t kBlock[4] = {0x11, 0x22, 0x33, 0x44};
    for (uint16_t i = 0; i < 4; ++i) c64.dmaWrite(uint16_t(0x2000 + i), kBlock[i]);
    runOneTransfer(0, 0x2000, 0x000110, 4);
    for (uint16_t i = 0; i < 4; ++i) c64.dmaWrite(uint16_t(0x2000 + i), 0x00);
    runOneTransfer(1, 0x2000, 0x000110, 4);
    bool blockBack = true;
    for (uint16_t i = 0; i < 4; ++i) blockBack = blockBack && c64.dmaRead(uint16_t(0x2000 + i)) == kBlock[i];
    line("  4-byte block transfer:         ", blockBack);

    // $55 goes to the REU from $2005 and is then swapped with the $AA at $2004, so both sides must
    // have changed places.
    c64.dmaWrite(0x2004, 0xAA);
    c64.dmaWrite(0x2005, 0x55);
    runOneTransfer(0, 0x2005, 0x000120, 1);
    runOneTransfer(2, 0x2004, 0x000120, 1);
    line("  Swap:                          ", c64.dmaRead(0x2004) == 0x55 && ram[0x120 & mask()] == 0xAA);

    c64.dmaWrite(0x2006, 0x77);
    runOneTransfer(0, 0x2006, 0x000130, 1);
    runOneTransfer(3, 0x2006, 0x000130, 1);
    // A match must end the block with the verify flag clear.
    line("  Verify match:                  ", (status & (kEndOfBlock | kVerifyError)) == kEndOfBlock);

    // The REU still holds $77 from the stash above, so comparing it with $88 has to set the verify
    // flag.
    c64.dmaWrite(0x2006, 0x88);
    runOneTransfer(3, 0x2006, 0x000130, 1);
    line("  Verify mismatch:               ", (status & kVerifyError) != 0);

    for (uint16_t i = 0; i < savedC64.size(); ++i) c64.dmaWrite(uint16_t(0x2000 + i), savedC64[i]);
    for (size_t i = 0; i < kTouched.size(); ++i) ram[kTouched[i] & mask()] = savedReu[i];
    // Comes after the transfers so that the status, command and counters they left are replaced by
    // the earlier ones.
    setRegisters(savedRegisters);
    // The test transfers ran with the caller's interrupt mask and may have raised the line; this
    // sets it back to what the restored flags call for.
    updateInterrupt();
    return text + "\nResult: " + (allPass ? "PASS" : "FAIL") + "\n";
}
