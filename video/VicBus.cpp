/*
 * Keeps one bank per line and, for the line being run, an ordered list of bank changes from which
 * fetchBank picks the bank of a cycle. startLine empties that list and bankChanged extends it.
 * Loading takes two steps for the log, adoptLoaded and then fitLoaded, and two for the line,
 * loadLine and then rewatch.
 */
#include "video/VicBus.h"

#include <algorithm>

#include "video/VicStateChunks.h"

void VicBus::fitLines(size_t lines, bool keep) {
    if (!keep) lineBank_.assign(lines, 0);
    else lineBank_.resize(lines, 0);
}

void VicBus::resetLines(size_t lines, uint16_t bank) {
    lineBank_.assign(lines, bank);
    lineStartBank_ = bank;
    bankChanges_ = 0;
}

void VicBus::startLine(int line, uint16_t bank) {
    lineBank_[size_t(line)] = bank;
    lineStartBank_ = bank;
    bankChanges_ = 0;
}

bool VicBus::bankChanged(int line, int cycle, uint16_t bank) {
    // The cast turns a negative line into a huge index, so one comparison rejects both ends.
    if (size_t(line) >= lineBank_.size() || bank == lineBank_[size_t(line)]) return false;
    lineBank_[size_t(line)] = bank;
    idleBank_ = bank;
    if (bankChanges_ < kBankChangesKept) {
        bankChangeCycle_[bankChanges_] = uint8_t(cycle);
        bankChangeBase_[bankChanges_] = bank;
        ++bankChanges_;
    } else {
        // The full list keeps its last cycle: a 25th change is read from the 24th one's cycle on.
        bankChangeBase_[kBankChangesKept - 1] = bank;
    }
    return true;
}

void VicBus::watch(WriteWatch& watch, int from, int to, bool fresh) {
    if (!fresh) {
        // A span never set is 0x10000 to -1, so min and max then yield the new bounds unchanged.
        from = std::min(from, lineWatchFrom_);
        to = std::max(to, lineWatchTo_);
    }
    lineWatchFrom_ = from;
    lineWatchTo_ = to;
    watch = WriteWatch{uint16_t(from), uint16_t(to - from + 1)};
}

void VicBus::save(VicRuntimeChunk& c) const { c.lineBankBase = lineBank_; }

void VicBus::adoptLoaded(VicRuntimeChunk& c) { lineBank_.swap(c.lineBankBase); }

void VicBus::fitLoaded(size_t lines, uint16_t bank) {
    if (lineBank_.size() != lines) lineBank_.assign(lines, bank);
    // For example, 0x5400 becomes 0x4000.
    for (auto& base : lineBank_) base &= 0xC000;
}

void VicBus::saveLine(VicRuntimeChunk& c) const {
    c.lineStartBank = lineStartBank_;
    c.bankChanges.clear();
    for (int i = 0; i < bankChanges_; ++i) c.bankChanges.emplace_back(bankChangeCycle_[size_t(i)], bankChangeBase_[size_t(i)]);
    c.watchFrom = lineWatchFrom_;
    c.watchTo = lineWatchTo_;
}

void VicBus::loadLine(const VicRuntimeChunk& c) {
    lineStartBank_ = c.lineStartBank & 0xC000;
    bankChanges_ = uint8_t(std::min<size_t>(c.bankChanges.size(), kBankChangesKept));
    for (int i = 0; i < bankChanges_; ++i) {
        bankChangeCycle_[size_t(i)] = c.bankChanges[size_t(i)].first;
        bankChangeBase_[size_t(i)] = c.bankChanges[size_t(i)].second & 0xC000;
    }
    lineWatchFrom_ = c.watchFrom;
    lineWatchTo_ = c.watchTo;
}

bool VicBus::rewatch(WriteWatch& watch) {
    // This also rejects the never-set span, whose start lies above its end.
    if (lineWatchFrom_ < 0 || lineWatchFrom_ > lineWatchTo_ || lineWatchTo_ > 0xFFFF) return false;
    watch = WriteWatch{uint16_t(lineWatchFrom_), uint16_t(lineWatchTo_ - lineWatchFrom_ + 1)};
    return true;
}
