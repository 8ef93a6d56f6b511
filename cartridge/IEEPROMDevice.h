#pragma once

#include <istream>
#include <ostream>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// A serial EEPROM as its owner sees it: three input lines, one output line, a state payload inside
// the owner's chunk and the cells as raw bytes for the owner's persistence file.
class IEEPROMDevice {
public:
    virtual ~IEEPROMDevice() = default;
    virtual void reset() = 0;
    virtual void setChipSelect(bool level) = 0;
    virtual void setClock(bool level) = 0;
    virtual void setDataIn(bool level) = 0;
    virtual bool dataOut() const = 0;
    virtual void saveState(StateWriter& writer) const = 0;
    virtual bool loadState(StateReader& reader) = 0;
    // A rising clock given here samples the data-in level from before the call.
    void setLines(bool select, bool clockLevel, bool data) {
        setChipSelect(select);
        setClock(clockLevel);
        setDataIn(data);
    }
    virtual bool writeContents(std::ostream& out) const = 0;
    virtual bool readContents(std::istream& in) = 0;
};
