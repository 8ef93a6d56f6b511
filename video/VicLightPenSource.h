#pragma once

// The light-pen input is a line the mainboard shares with the keyboard matrix and joystick port 1;
// the board pushes its level through Vic::setLightPenInput. At the start of a frame the chip asks the
// board to push it again (a joystick fire held across the frame's end counts for the new frame).
// The chip owns this interface so that it needs nothing from board/; board/CIA1 implements it.
class VicLightPenSource {
public:
    virtual ~VicLightPenSource() = default;
    virtual void updateLightPen() = 0;
};
