/*
 * Keeps a stack of open handlers, pushed when the processor's entry record changes and popped by
 * comparing stack pointers.
 */
#include "conformance/InterruptNesting.h"

#include "cpu/CPU.h"

bool InterruptNesting::enteredSinceLastCall(const InterruptEntryRecord& entry) {
    // A loaded state starts with no record of an entry: nothing was entered then.
    const bool entered = entry.kind != static_cast<uint8_t>(InterruptKind::None) &&
                         (entry.totalCycles != seen.totalCycles || entry.kind != seen.kind ||
                          entry.acceptedPC != seen.acceptedPC || entry.spBefore != seen.spBefore);
    seen = entry;
    return entered;
}

bool InterruptNesting::follow(const CPU& cpu) {
    const InterruptEntryRecord& entry = cpu.records.lastInterrupt;
    const bool entered = enteredSinceLastCall(entry);
    // Entered from level $F0, a handler starts with the pointer at $ED and stays open until it is
    // back at $F0.
    if (entered && depth < open.size()) open[depth++] = {entry.spBefore, static_cast<InterruptKind>(entry.kind)};
    while (depth != 0 && cpu.sp >= open[depth - 1].level) --depth;
    return entered;
}
