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
    if (size_t(line) >= lineBank_.size() || bank == lineBank_[size_t(line)]) return false;
    lineBank_[size_t(line)] = bank;
    idleBank_ = bank;
    if (bankChanges_ < kBankChangesKept) {
        bankChangeCycle_[bankChanges_] = uint8_t(cycle);
        bankChangeBase_[bankChanges_] = bank;
        ++bankChanges_;
    } else {
        bankChangeBase_[kBankChangesKept - 1] = bank;
    }
    return true;
}

void VicBus::watch(WriteWatch& watch, int from, int to, bool fresh) {
    if (!fresh) {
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
    for (auto& base : lineBank_) base &= 0xC000;
}
