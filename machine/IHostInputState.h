#pragma once

class StateReader;
class StateWriter;
struct ChunkHeader;

// The host's input as the machine sees it on a reset and in a state file: joystick lines and keys the
// user holds. The machine owns this view because a reset and a state save must reach the input without
// knowing the window's devices; the front end's InputManager implements it. Called on resets and state
// files only, never per cycle.
class IHostInputState {
public:
    virtual ~IHostInputState() = default;
    // Lets go of every key and joystick line the host holds.
    virtual void releaseAll() = 0;
    virtual void saveState(StateWriter& writer) const = 0;
    virtual bool loadState(const ChunkHeader& header, StateReader& reader) = 0;
};
