#pragma once

#include "iec/Via6522Ports.h"

// The four control lines of the earlier drives' 6522: CA1 and CB1 are inputs, CA2 and CB2 inputs
// unless PCR makes them outputs. Each keeps its level; a change is an edge, and an edge of the
// polarity PCR selects raises the line's interrupt flag in the chip's register file.
class Via6522ControlLines {
public:
    void reset() { ca1 = ca2 = cb1 = cb2 = false; }

    // Levels with edge detection: only a change of level is an edge.
    void setCA1(bool level, Via6522Ports& chip);
    void setCA2(bool level, Via6522Ports& chip);
    void setCB1(bool level, Via6522Ports& chip);
    void setCB2(bool level, Via6522Ports& chip);
    // Edges as such, whatever the level kept.
    static void edgeCA1(bool rising, bool falling, Via6522Ports& chip);
    static void edgeCA2(bool rising, bool falling, Via6522Ports& chip);
    static void edgeCB1(bool rising, bool falling, Via6522Ports& chip);
    static void edgeCB2(bool rising, bool falling, Via6522Ports& chip);

    bool ca1 = false;
    bool ca2 = false;
    bool cb1 = false;
    bool cb2 = false;
};
