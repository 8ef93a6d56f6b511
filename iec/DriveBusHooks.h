#pragma once

#include "iec/Drive.h"

// A drive whose model hears the bus through two hooks: every line the bus resolves, and every
// command the computer's decoder sends it. The bus's seven notices arrive here and are folded into
// those two, so a model answers a line or a command in one place.
class DriveBusHooks : public Drive {
public:
    void atnChanged(bool asserted) final { lineChanged(BusLine::Atn, asserted); }
    void clkChanged(bool asserted) final { lineChanged(BusLine::Clk, asserted); }
    void dataChanged(bool asserted) final { lineChanged(BusLine::Data, asserted); }
    void onListen() final { busCommand(BusCommand::Listen); }
    void onUnlisten() final { busCommand(BusCommand::Unlisten); }
    void onTalk() final { busCommand(BusCommand::Talk); }
    void onUntalk() final { busCommand(BusCommand::Untalk); }

protected:
    enum class BusLine { Atn, Clk, Data };
    enum class BusCommand { Listen, Unlisten, Talk, Untalk };
    // The bus resolved a line to `asserted` (it may report a level that did not change).
    virtual void lineChanged(BusLine line, bool asserted) = 0;
    // The computer's decoder addressed or released the drive; the ROM speaks the protocol, the model
    // keeps the bookkeeping.
    virtual void busCommand(BusCommand command) = 0;
};
