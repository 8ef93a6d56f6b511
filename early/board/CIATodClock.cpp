/*
 * Clears the clock, stores register writes and decides when the alarm is hit. count() in the
 * header asks for that decision at each tenth, and the alarmFired and writtenToAlarm flags carry
 * it between calls.
 */
#include "board/CIATodClock.h"

#include "board/CIAHexText.h"
#include "diagnostics/TraceManager.h"

namespace {

const char* const kUnitNames[4] = {"1/10", "seconds", "minutes", "hours"};

}  // namespace

void CIATodClock::clear() {
    time = {};
    latch = {};
    latched = alarmWrite = alarmFired = writtenToAlarm = false;
}

void CIATodClock::write(unsigned unit, uint8_t value, const CIATraceOutput& trace) {
    const bool toAlarm = todWriteRegister(unit, value, alarmWrite, time, alarm, latch, latched, alarmFired);
    // Nothing is raised here: count() does it at the next tenth. A further clock write that moves
    // off the alarm before then cancels it.
    if (!toAlarm) writtenToAlarm = time == alarm;
    if (trace.on(traceBit(TraceDetail::CiaIrq))) trace.tagged("TOD", writeText(unit, value, toAlarm));
}

std::string CIATodClock::writeText(unsigned unit, uint8_t value, bool toAlarm) const {
    return std::string(toAlarm ? "alarm " : "clock ") + kUnitNames[unit] + " write raw=$" + ciaHexByte(value) +
           (toAlarm ? " alarm=" + todText(alarm) : " clock=" + todText(time));
}

bool CIATodClock::arriveAtAlarm() {
    if (time != alarm) {
        alarmFired = false;
        return false;
    }
    // Writing the clock back to an alarm time that has already fired does not raise it again.
    if (alarmFired) return false;
    alarmFired = true;
    return true;
}
