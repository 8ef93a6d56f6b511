#pragma once

class MLMonitorBackend;

// The g command refuses to run while the monitor still forces its interrupt source: the machine would
// drown in interrupts. These are the test and the text it prints instead.
bool monitorIrqForced(const MLMonitorBackend* backend);
const char* monitorIrqWarning();
