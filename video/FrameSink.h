#pragma once

#include <cstdint>

// Where the video chip's finished lines go. The chip owns this interface so that it needs nothing
// from the front end; frontend/IO implements it (its back buffer and palette), the machine builder
// wires it. One call per raster line, never per pixel.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One frame row of palette indices (the frame's full width); rows outside the frame are ignored.
    virtual void putLine(int row, const uint8_t* colours) = 0;
    // A row in one colour: the whole row in the border rows, else only x < leftEnd and x >= rightStart.
    virtual void fillLine(int row, uint8_t colour, int leftEnd, int rightStart) = 0;
    // The display window of the standard in use: width and height inside the border, border size.
    virtual void setFrameSize(int displayWidth, int displayHeight, int borderSize) = 0;
};
