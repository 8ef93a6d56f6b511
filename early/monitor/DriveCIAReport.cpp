/*
 * Prints one drive's CIA registers and timers as a two-column table. The drive is looked up by
 * device number, its chip's state is taken once as a register view, and the whole text is built
 * from that view.
 */
#include "monitor/DriveReports.h"

#include <iostream>

#include "iec/Drive.h"
#include "iec/DriveCIABase.h"
#include "monitor/DriveReportFields.h"
#include "monitor/MonitorArguments.h"

using namespace drive_report;

// The registers and the four timer values, nothing past the control registers.
void printDriveCIA(const MLMonitorBackend& backend, int32_t device) {
    // On null this function adds no message of its own and just stops.
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    DriveCIABase* cia = drive->chips().cia;
    // A drive can exist without this chip, so the pointer is checked before use.
    if (cia == nullptr) {
        std::cout << "Device has no CIA chip\n";
        return;
    }
    const CiaRegisterView v = cia->registerView();
    // Formats one register by its index, 0 to 15. It refers to v instead of copying it, so it must
    // not be used after v is gone.
    const auto r = [&v](int i) { return hexByteText(at(v.registers[size_t(i)])); };
    std::string text = "CIA Registers:\n";
    text += "  PORTA:  " + blanks(10) + "$" + r(0) + blanks(6) + "PORTB:  " + blanks(10) + "$" + r(1) + "\n";
    text += "  DDRA:   " + blanks(10) + "$" + r(2) + blanks(4) + "  DDRB:   " + blanks(10) + "$" + r(3) + "\n";
    text += "  TimerA Low Byte:  $" + r(4) + blanks(6) + "TimerA High Byte: $" + r(5) + "\n";
    text += "  TimerB Low Byte:  $" + r(6) + blanks(6) + "TimerB High Byte: $" + r(7) + "\n";
    // Counter and latch are separate 16-bit fields of the view, not put together from registers 4
    // to 7 printed above.
    text += "  TimerA Counter:   $" + hexWordText(at(v.timerACounter)) + blanks(4) + "TimerA Latch:  " + blanks(3) + "$" +
            hexWordText(at(v.timerALatch)) + "\n";
    text += "  TimerB Counter:   $" + hexWordText(at(v.timerBCounter)) + blanks(4) + "TimerB Latch:  " + blanks(3) + "$" +
            hexWordText(at(v.timerBLatch)) + "\n";
    text += "  TOD 10ths:        $" + r(8) + blanks(6) + "TOD Seconds:      $" + r(9) + "\n";
    text += "  TOD Minutes:      $" + r(10) + blanks(6) + "TOD Hours:        $" + r(11) + "\n";
    text += "  Serial Data:      $" + r(12) + blanks(6) + "IER:              $" + r(13) + "\n";
    text += "  CRA:              $" + r(14) + blanks(6) + "CRB:              $" + r(15) + "\n";
    // Written in one go, after every line has been built.
    std::cout << text;
}
