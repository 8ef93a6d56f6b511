#include "board/CIA6526.h"

#include <cstdio>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"

namespace {

constexpr uint8_t kCrStart = 0x01;
constexpr uint8_t kCrOneShot = 0x08;
constexpr uint8_t kCrForceLoad = 0x10;
constexpr uint8_t kCraCountCnt = 0x20;
constexpr uint8_t kCraSerialOut = 0x40;
constexpr uint8_t kCrStoredBits = 0x6F;  // bits 4 (strobe) and 7 are never stored

uint8_t toBcd(uint8_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

// Hours H:MM:SS.T, the form of the time-of-day trace lines.
std::string timeText(const TodTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%u", t.hours, t.minutes, t.seconds, t.tenths);
    return text;
}

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

}  // namespace

CIA6526::CIA6526() {
    reset();
    todPeriod = kTodPeriodNtsc;
    videoMode = VideoMode::NTSC;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA6526::reset() {
    pra = 0xFF;
    prb = 0xFF;
    ddra = 0;
    ddrb = 0;
    timerA = timerASnapshot = 0;
    timerB = timerBSnapshot = 0;
    timerASnapshotValid = timerBSnapshotValid = false;
    timerALatch = timerBLatch = 0;
    cra = crb = 0;
    icrFlags = icrMask = 0;
    sdr = 0;
    tod = alarm = todLatch = TodTime{};
    todCycleAccumulator = 0;
    todLatched = false;
    alarmWriteSelect = false;
    // Clock and alarm both read 0:00:00.0 now; that match must not count as the clock reaching the
    // alarm, so the alarm starts out as already signalled.
    alarmFired = true;
    cntLevel = previousCntLevel = true;
    shiftRegister = 0;
    shiftCount = 0;
    logEnabled = false;
}

void CIA6526::afterStateLoad() {
    cra &= static_cast<uint8_t>(~kCrForceLoad);
    crb &= static_cast<uint8_t>(~kCrForceLoad);
    todPeriod = videoMode == VideoMode::NTSC ? kTodPeriodNtsc : kTodPeriodPal;
    updateInterruptFlag();
    driveInterruptOutput(interruptPending());
}

void CIA6526::setVideoMode(VideoMode mode) {
    videoMode = mode;
    todPeriod = mode == VideoMode::NTSC ? kTodPeriodNtsc : kTodPeriodPal;
}

void CIA6526::portAWritten(uint8_t /*outputs*/) {}
void CIA6526::portBWritten(uint8_t /*outputs*/) {}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA6526::driveInterruptOutput(bool asserted) {
    interruptOutputLevel = asserted;
    setInterruptOutput(asserted);
}

void CIA6526::traceIrqState() {
    if (traceManager != nullptr && traceManager->enabled) {
        traceManager->traceCiaIrq(chipIndex(), icrFlags, interruptPending(), logTimestamp());
    }
}

void CIA6526::updateInterruptFlag() {
    if (icrFlags & 0x1F) {
        icrFlags |= 0x80;
    } else {
        icrFlags &= 0x7F;
    }
    traceIrqState();
}

void CIA6526::raiseInterrupt(uint8_t bits) {
    icrFlags |= bits;
    traceIrqState();
    updateInterruptFlag();
    driveInterruptOutput(interruptPending());
}

void CIA6526::clearInterrupt(uint8_t bits) {
    icrFlags &= static_cast<uint8_t>(~bits);
    traceIrqState();
    updateInterruptFlag();
    driveInterruptOutput(interruptPending());
}

void CIA6526::setInterruptMask(uint8_t mask) {
    icrMask = mask & 0x1F;
    driveInterruptOutput(interruptPending());
}

// ---------------------------------------------------------------------------------------------
// Register interface

uint8_t CIA6526::readRegister(uint16_t reg) {
    switch (reg & 0x0F) {
    case 0x0: return readPortA();
    case 0x1: return readPortB();
    case 0x2: return ddra;
    case 0x3: return ddrb;
    case 0x4:
        timerASnapshot = timerA;
        timerASnapshotValid = true;
        return static_cast<uint8_t>(timerA & 0xFF);
    case 0x5:
        if (timerASnapshotValid) {
            timerASnapshotValid = false;
            return static_cast<uint8_t>(timerASnapshot >> 8);
        }
        return static_cast<uint8_t>(timerA >> 8);
    case 0x6:
        timerBSnapshot = timerB;
        timerBSnapshotValid = true;
        return static_cast<uint8_t>(timerB & 0xFF);
    case 0x7:
        if (timerBSnapshotValid) {
            timerBSnapshotValid = false;
            return static_cast<uint8_t>(timerBSnapshot >> 8);
        }
        return static_cast<uint8_t>(timerB >> 8);
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return readTodRegister(reg & 0x0F);
    case 0xC: return sdr;
    case 0xD: {
        const uint8_t result = static_cast<uint8_t>((icrFlags & 0x1F) | (interruptPending() ? 0x80 : 0));
        icrFlags &= 0xE0;
        updateInterruptFlag();
        driveInterruptOutput(interruptPending());
        return result;
    }
    case 0xE: return cra & 0x7F;
    default: return crb & 0x7F;
    }
}

// Reading the hours freezes all four registers until the tenths are read; seconds and minutes
// read whatever is showing (frozen or live) and change nothing.
uint8_t CIA6526::readTodRegister(unsigned reg) {
    if (reg == 0xB && !todLatched) {
        todLatch = tod;
        todLatched = true;
    }
    const TodTime& shown = todLatched ? todLatch : tod;
    uint8_t value = 0;
    switch (reg) {
    case 0x8: value = shown.tenths; break;
    case 0x9: value = shown.seconds; break;
    case 0xA: value = shown.minutes; break;
    default: value = shown.hours; break;
    }
    if (reg == 0x8) todLatched = false;
    return toBcd(value);
}

void CIA6526::writeTodRegister(unsigned reg, uint8_t value) {
    uint8_t t = 0;
    switch (reg) {
    case 0x8: t = value & 0x0F; break;
    case 0x9:
    case 0xA: t = static_cast<uint8_t>(((value >> 4) & 7) * 10 + (value & 0x0F)); break;
    default: t = static_cast<uint8_t>(((value >> 4) & 3) * 10 + (value & 0x0F)); break;
    }
    auto field = [reg](TodTime& time) -> uint8_t& {
        switch (reg) {
        case 0x8: return time.tenths;
        case 0x9: return time.seconds;
        case 0xA: return time.minutes;
        default: return time.hours;
        }
    };
    if (alarmWriteSelect) {
        field(alarm) = t;
    } else {
        field(tod) = t;
        if (todLatched) field(todLatch) = t;
    }
}

void CIA6526::writeRegister(uint16_t reg, uint8_t value) {
    const unsigned r = reg & 0x0F;
    switch (r) {
    case 0x0:
        pra = value;
        portAWritten(static_cast<uint8_t>(pra | ~ddra));
        break;
    case 0x1:
        prb = value;
        portBWritten(static_cast<uint8_t>(prb | ~ddrb));
        break;
    case 0x2:
        ddra = value;
        portAWritten(static_cast<uint8_t>(pra | ~ddra));
        break;
    case 0x3:
        ddrb = value;
        portBWritten(static_cast<uint8_t>(prb | ~ddrb));
        break;
    case 0x4: timerALatch = static_cast<uint16_t>((timerALatch & 0xFF00) | value); break;
    case 0x5: timerALatch = static_cast<uint16_t>((timerALatch & 0x00FF) | (value << 8)); break;
    case 0x6: timerBLatch = static_cast<uint16_t>((timerBLatch & 0xFF00) | value); break;
    case 0x7: timerBLatch = static_cast<uint16_t>((timerBLatch & 0x00FF) | (value << 8)); break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: writeTodRegister(r, value); break;
    case 0xC: sdr = value; break;
    case 0xD:
        if (value & 0x80) {
            icrMask |= value & 0x1F;
        } else {
            icrMask &= static_cast<uint8_t>(~(value & 0x1F));
        }
        traceRegisterWrite(r, value);
        updateInterruptFlag();
        driveInterruptOutput(interruptPending());
        return;
    case 0xE:
        if (value & kCrForceLoad) {
            timerA = timerALatch;
            clearInterrupt(kIcrTimerA);
        }
        if (!(cra & kCrStart) && (value & kCrStart)) timerA = timerALatch;
        cra = value & kCrStoredBits;
        break;
    default:
        alarmWriteSelect = (value & 0x80) != 0;
        if (value & kCrForceLoad) {
            timerB = timerBLatch;
            clearInterrupt(kIcrTimerB);
        }
        if (!(crb & kCrStart) && (value & kCrStart)) timerB = timerBLatch;
        crb = value & kCrStoredBits;
        break;
    }
    traceRegisterWrite(r, value);
}

// ---------------------------------------------------------------------------------------------
// Per-step advance

void CIA6526::runTimerA(uint32_t cycles) {
    uint32_t remaining = cycles;
    while (remaining > 0) {
        const uint32_t count = timerA != 0 ? timerA : 0x10000u;
        if (remaining < count) {
            timerA = static_cast<uint16_t>(count - remaining);
            return;
        }
        remaining -= count;
        timerA = 0;
        raiseInterrupt(kIcrTimerA);
        traceTimerUnderflow('A', 0);
        if (cra & kCrOneShot) {
            timerA = 0;
            cra &= static_cast<uint8_t>(~kCrStart);
            return;
        }
        timerA = timerALatch;
        if ((crb & 0x41) == 0x41) countTimerBOnce();
        if (cra & kCraSerialOut) shiftSerial();
    }
}

void CIA6526::runTimerB(uint32_t cycles) {
    uint32_t remaining = cycles;
    while (remaining > 0) {
        const uint32_t count = timerB != 0 ? timerB : 0x10000u;
        if (remaining < count) {
            timerB = static_cast<uint16_t>(count - remaining);
            return;
        }
        remaining -= count;
        timerB = 0;
        raiseInterrupt(kIcrTimerB);
        traceTimerUnderflow('B', 0);
        if (crb & kCrOneShot) {
            timerB = 0;
            crb &= static_cast<uint8_t>(~kCrStart);
            return;
        }
        timerB = timerBLatch;
    }
}

void CIA6526::countTimerBOnce() {
    if (timerB == 1) {
        underflowTimerBOnce();
    } else if (timerB == 0) {
        timerB = 0xFFFF;
    } else {
        --timerB;
    }
}

void CIA6526::underflowTimerBOnce() {
    raiseInterrupt(kIcrTimerB);
    traceTimerUnderflow('B', timerB);
    if (crb & kCrOneShot) {
        crb &= static_cast<uint8_t>(~kCrStart);
        timerB = 0;
    } else {
        timerB = timerBLatch;
    }
}

void CIA6526::shiftSerial() {
    shiftRegister = static_cast<uint8_t>((shiftRegister << 1) | (cntLevel ? 1 : 0));
    if (++shiftCount == 8) {
        sdr = shiftRegister;
        shiftCount = 0;
        raiseInterrupt(kIcrSerial);
    }
}

void CIA6526::advanceTod(uint32_t cycles) {
    uint64_t accumulator = uint64_t{todCycleAccumulator} + cycles;
    while (accumulator >= todPeriod) {
        accumulator -= todPeriod;
        if (++tod.tenths <= 9) continue;
        tod.tenths = 0;
        if (++tod.seconds <= 59) continue;
        tod.seconds = 0;
        if (++tod.minutes <= 59) continue;
        tod.minutes = 0;
        if (++tod.hours > 23) tod.hours = 0;
    }
    todCycleAccumulator = static_cast<uint32_t>(accumulator);
}

// The alarm fires on the clock becoming equal to the alarm time, once (tick compares the two); it
// is armed again as soon as they differ.
void CIA6526::fireAlarm() {
    alarmFired = true;
    raiseInterrupt(kIcrAlarm);
}

void CIA6526::setCNT(bool level) {
    const bool falling = cntLevel && !level;
    if (ciaTraceOn(traceBit(TraceDetail::CiaCnt))) {
        traceLine(std::string(":CNT] level=") + (level ? "H" : "L") + " falling=" + (falling ? "Y" : "N"));
    }
    previousCntLevel = cntLevel;
    cntLevel = level;
    if (!falling) return;
    if ((cra & (kCrStart | kCraCountCnt)) == (kCrStart | kCraCountCnt)) {
        if (timerA == 0) {
            timerA = 0xFFFF;
        } else if (timerA == 1) {
            raiseInterrupt(kIcrTimerA);
            traceTimerUnderflow('A', timerA);
            if (cra & kCraSerialOut) shiftSerial();
            if ((crb & 0x41) == 0x41) countTimerBOnce();
            if (cra & kCrOneShot) {
                cra &= static_cast<uint8_t>(~kCrStart);
                timerA = 0;
            } else {
                timerA = timerALatch;
            }
        } else {
            --timerA;
        }
    }
    if ((crb & 0x61) == 0x21) countTimerBOnce();
}

// ---------------------------------------------------------------------------------------------
// Trace lines

bool CIA6526::ciaTraceOn(uint64_t detailBit) const {
    return traceManager != nullptr && traceManager->isCiaEnabled(chipIndex(), detailBit);
}

void CIA6526::traceLine(const std::string& body) {
    std::string line = "[";
    line += chipName();
    line += body;
    traceManager->traceStamped(line, logTimestamp());
}

void CIA6526::traceTimerUnderflow(char timer, uint16_t value) {
    if (traceManager != nullptr && traceManager->enabled) {
        traceManager->traceCiaTimer(chipIndex(), timer, value, true, logTimestamp());
    }
}

void CIA6526::traceRegisterWrite(unsigned reg, uint8_t value) {
    if (traceManager == nullptr || !traceManager->enabled) return;
    static const char* const kLatchNames[] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
    static const char* const kTodNames[] = {"1/10", "seconds", "minutes", "hours"};
    switch (reg) {
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            const uint16_t latch = reg < 6 ? timerALatch : timerBLatch;
            traceLine(std::string(":TIMER] ") + kLatchNames[reg - 4] + " write=$" + hexByte(value) +
                      " latch=$" + hexWord(latch));
        }
        break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
        if (ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            const char* target = alarmWriteSelect ? "alarm" : "clock";
            traceLine(std::string(":TOD] ") + target + " " + kTodNames[reg - 8] + " write raw=$" + hexByte(value) +
                      " " + target + "=" + timeText(alarmWriteSelect ? alarm : tod));
        }
        break;
    case 0xD:
        if ((value & 0x80) && ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            traceLine(":IRQ] IER write value=$" + hexByte(value) + " newIER=$" + hexByte(icrMask));
        }
        break;
    case 0xE:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRA write=$" + hexByte(value) + " latched=$" + hexByte(cra) + " timerA=$" +
                      hexWord(timerA));
        }
        break;
    case 0xF:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRB write=$" + hexByte(value) + " latched=$" + hexByte(crb) + " timerB=$" +
                      hexWord(timerB));
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Register report

std::string CIA6526::hexByte(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string CIA6526::hexWord(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string CIA6526::describe(const std::string& section) const {
    std::string out;
    const bool all = section == "all";
    if (all || section == "port") describePorts(out);
    if (all || section == "timer") describeTimers(out);
    if (all || section == "tod") describeTod(out);
    if (all || section == "icr") describeIcr(out);
    if (all || section == "serial") describeSerial(out);
    if (all || section == "mode") describeMode(out);
    return out;
}

void CIA6526::describePorts(std::string& out) const {
    out += "\nPort Registers\n\n";
    out += "PORT A (latch)             = $" + hexByte(pra) + "\n";
    out += "PORT A DDR                 = $" + hexByte(ddra) + "\n";
    out += "PORT A (effective)         = $" + hexByte(static_cast<uint8_t>(pra | ~ddra)) + "\n";
    out += "PORT B (latch)             = $" + hexByte(prb) + "\n";
    out += "PORT B DDR                 = $" + hexByte(ddrb) + "\n";
    out += "PORT B (effective)         = $" + hexByte(static_cast<uint8_t>(prb | ~ddrb)) + "\n";
}

namespace {

std::string controlFlags(uint8_t cr, const char* clockWord) {
    std::string text = "  [Start:";
    text += (cr & 0x01) ? "On" : "Off";
    text += " PBON:";
    text += yesNo(cr & 0x02);
    text += " OUTMODE:";
    text += (cr & 0x04) ? "Toggle" : "Pulse";
    text += " Mode:";
    text += (cr & 0x08) ? "One-shot" : "Continuous";
    text += " Load:";
    text += yesNo(cr & 0x10);
    text += " Clock:";
    text += clockWord;
    text += "]";
    return text;
}

}  // namespace

void CIA6526::describeTimers(std::string& out) const {
    static const char* const kTimerBClock[] = {"PHI2", "CNT", "TimerA", "TimerA+CNT"};
    struct TimerView {
        const char* name;
        uint16_t latch;
        bool snapshotValid;
        uint16_t snapshot;
        uint16_t counter;
        uint8_t control;
        const char* clock;
    };
    const TimerView timers[] = {
        {"Timer A", timerALatch, timerASnapshotValid, timerASnapshot, timerA, cra, (cra & 0x20) ? "CNT" : "PHI2"},
        {"Timer B", timerBLatch, timerBSnapshotValid, timerBSnapshot, timerB, crb, kTimerBClock[(crb >> 5) & 3]},
    };
    out += "\nTimer Registers\n\n";
    for (const TimerView& t : timers) {
        const std::string name = t.name;
        out += name + " Latch Low          = $" + hexByte(static_cast<uint8_t>(t.latch & 0xFF)) + "\n";
        out += name + " Latch High         = $" + hexByte(static_cast<uint8_t>(t.latch >> 8)) + "\n";
        out += name + " Latched            = " + yesNo(t.snapshotValid) + "  Snapshot = $" + hexWord(t.snapshot) +
               " (High will return snapshot: " + yesNo(t.snapshotValid) + ")\n";
        out += name + " Current            = $" + hexWord(t.counter) + "\n";
        out += name + " Control Register   = $" + hexByte(t.control) + controlFlags(t.control, t.clock) + "\n";
    }
}

void CIA6526::describeTod(std::string& out) const {
    auto timeHex = [](const TodTime& t) {
        return hexByte(t.hours) + ":" + hexByte(t.minutes) + ":" + hexByte(t.seconds) + "." + hexByte(t.tenths);
    };
    out += "\nTOD Registers\n\n";
    out += "Current TOD                = " + timeHex(tod) + "\n";
    out += "TOD Alarm                  = " + timeHex(alarm) + "\n";
    out += "TOD Latch                  = " + timeHex(todLatch) + "\n";
    out += std::string("TOD Alarm Set Mode         = ") + yesNo(alarmWriteSelect) + "\n";
}

void CIA6526::describeIcr(std::string& out) const {
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    out += "\nInterrupt Registers\n\n";
    out += "Interrupt Status (IFR)     = $" + hexByte(icrFlags) + "  [";
    for (int bit = 0; bit < 5; ++bit) {
        if (icrFlags & (1u << bit)) out += kFlagNames[bit];
    }
    out += std::string(" ]  Master Pending: ") + yesNo(interruptPending()) + "\n";
    out += "Interrupt Enable (IER)     = $" + hexByte(icrMask) + "\n";
}

void CIA6526::describeSerial(std::string& out) const {
    out += "\nSerial Register\n\n";
    out += "Serial Data Register       = $" + hexByte(sdr) + "\n";
}

void CIA6526::describeMode(std::string& out) const {
    static const char* const kTimerBSource[] = {"PHI2", "CNT", "Timer A", "Timer A + CNT"};
    out += "\nControl / Clock Sources\n\n";
    out += std::string("Timer A Clock Source       = ") + ((cra & 0x20) ? "CNT" : "PHI2") + "\n";
    out += std::string("Timer B Clock Source       = ") + kTimerBSource[(crb >> 5) & 3] + "\n";
    out += std::string("CNT Line Level             = ") + (cntLevel ? "High" : "Low") + "\n";
}

// ---------------------------------------------------------------------------------------------
// State payloads

void CIA6526::saveRegisters(StateWriter& writer) const {
    const uint8_t values[] = {pra,         prb,         ddra,        ddrb,
                              static_cast<uint8_t>(timerALatch & 0xFF), static_cast<uint8_t>(timerALatch >> 8),
                              static_cast<uint8_t>(timerBLatch & 0xFF), static_cast<uint8_t>(timerBLatch >> 8),
                              cra,         crb,         icrFlags,    icrMask,     sdr,
                              tod.tenths,  tod.seconds, tod.minutes, tod.hours,
                              alarm.tenths, alarm.seconds, alarm.minutes, alarm.hours};
    for (uint8_t value : values) writer.writeU8(value);
}

bool CIA6526::readRegisterPayload(StateReader& reader, CIARegisterPayload& out) {
    CIARegisterPayload p;
    uint8_t latchBytes[4] = {};
    uint8_t* const fields[] = {&p.pra,          &p.prb,           &p.ddra,          &p.ddrb,
                               &latchBytes[0],  &latchBytes[1],   &latchBytes[2],   &latchBytes[3],
                               &p.cra,          &p.crb,           &p.icrFlags,      &p.icrMask,   &p.sdr,
                               &p.tod.tenths,   &p.tod.seconds,   &p.tod.minutes,   &p.tod.hours,
                               &p.alarm.tenths, &p.alarm.seconds, &p.alarm.minutes, &p.alarm.hours};
    for (uint8_t* field : fields) {
        if (!reader.readU8(*field)) return false;
    }
    p.timerALatch = static_cast<uint16_t>(latchBytes[0] | (latchBytes[1] << 8));
    p.timerBLatch = static_cast<uint16_t>(latchBytes[2] | (latchBytes[3] << 8));
    // Only what a register write can leave behind is accepted (the force-load strobe bit is
    // tolerated: loading clears it).
    const bool valid = (p.cra & 0x80) == 0 && (p.crb & 0x80) == 0 && (p.icrFlags & 0x60) == 0 &&
                       p.icrMask <= 0x1F && p.tod.isStorable() && p.alarm.isStorable();
    if (!valid) return false;
    out = p;
    return true;
}

void CIA6526::applyRegisterPayload(const CIARegisterPayload& p) {
    pra = p.pra;
    prb = p.prb;
    ddra = p.ddra;
    ddrb = p.ddrb;
    timerALatch = p.timerALatch;
    timerBLatch = p.timerBLatch;
    cra = p.cra;
    crb = p.crb;
    icrFlags = p.icrFlags;
    icrMask = p.icrMask;
    sdr = p.sdr;
    tod = p.tod;
    alarm = p.alarm;
}

bool CIA6526::loadRegisters(StateReader& reader) {
    CIARegisterPayload payload;
    if (!readRegisterPayload(reader, payload)) return false;
    applyRegisterPayload(payload);
    return true;
}

void CIA6526::saveRuntime(StateWriter& writer) const {
    writer.writeU8(static_cast<uint8_t>(videoMode));
    writer.writeU16(timerA);
    writer.writeU16(timerASnapshot);
    writer.writeBool(timerASnapshotValid);
    writer.writeU16(timerB);
    writer.writeU16(timerBSnapshot);
    writer.writeBool(timerBSnapshotValid);
    writer.writeU8(todLatch.tenths);
    writer.writeU8(todLatch.seconds);
    writer.writeU8(todLatch.minutes);
    writer.writeU8(todLatch.hours);
    writer.writeBool(todLatched);
    writer.writeU32(todCycleAccumulator);
    writer.writeBool(alarmWriteSelect);
    writer.writeBool(alarmFired);
    writer.writeBool(cntLevel);
    writer.writeBool(previousCntLevel);
    writer.writeU8(shiftRegister);
    writer.writeU8(shiftCount);
}

bool CIA6526::readRuntimePayload(StateReader& reader, CIARuntimePayload& out) {
    CIARuntimePayload p;
    uint8_t mode = 0;
    const bool ok = reader.readU8(mode) && reader.readU16(p.timerA) && reader.readU16(p.timerASnapshot) &&
                    reader.readBool(p.timerASnapshotValid) && reader.readU16(p.timerB) &&
                    reader.readU16(p.timerBSnapshot) && reader.readBool(p.timerBSnapshotValid) &&
                    reader.readU8(p.todLatch.tenths) && reader.readU8(p.todLatch.seconds) &&
                    reader.readU8(p.todLatch.minutes) && reader.readU8(p.todLatch.hours) &&
                    reader.readBool(p.todLatched) && reader.readU32(p.todCycleAccumulator) &&
                    reader.readBool(p.alarmWriteSelect) && reader.readBool(p.alarmFired) &&
                    reader.readBool(p.cntLevel) && reader.readBool(p.previousCntLevel) &&
                    reader.readU8(p.shiftRegister) && reader.readU8(p.shiftCount);
    if (!ok) return false;
    // The accumulator stays below the period it was gathered under; after a switch of standard it
    // may exceed the shorter period until the next tick, never the longer one.
    const bool valid = mode <= 1 && p.todLatch.isStorable() && p.todCycleAccumulator < kTodPeriodNtsc &&
                       p.shiftCount <= 7;
    if (!valid) return false;
    p.videoMode = static_cast<VideoMode>(mode);
    out = p;
    return true;
}

void CIA6526::applyRuntimePayload(const CIARuntimePayload& p) {
    videoMode = p.videoMode;
    timerA = p.timerA;
    timerASnapshot = p.timerASnapshot;
    timerASnapshotValid = p.timerASnapshotValid;
    timerB = p.timerB;
    timerBSnapshot = p.timerBSnapshot;
    timerBSnapshotValid = p.timerBSnapshotValid;
    todLatch = p.todLatch;
    todLatched = p.todLatched;
    todCycleAccumulator = p.todCycleAccumulator;
    alarmWriteSelect = p.alarmWriteSelect;
    alarmFired = p.alarmFired;
    cntLevel = p.cntLevel;
    previousCntLevel = p.previousCntLevel;
    shiftRegister = p.shiftRegister;
    shiftCount = p.shiftCount;
}

bool CIA6526::loadRuntime(StateReader& reader) {
    CIARuntimePayload payload;
    if (!readRuntimePayload(reader, payload)) return false;
    applyRuntimePayload(payload);
    return true;
}
