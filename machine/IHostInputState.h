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
    // A load reads its chunk and holds what it says, changing nothing, until the whole file is taken
    // (applyLoaded) or refused (dropLoaded): a file refused after the input's chunk leaves the input
    // as it was, with no rollback to get it back.
    virtual bool loadState(const ChunkHeader& header, StateReader& reader) = 0;
    virtual void applyLoaded() = 0;
    virtual void dropLoaded() = 0;
};
