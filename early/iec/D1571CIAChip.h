#pragma once

#include "iec/DriveCIA.h"

// The CIA the 1571's memory map holds: the plain drive CIA, wired through a port table.
using D1571CIAChip = DriveCIA;
