#pragma once

// Where a drive's head is, as the menu shows it.
class IDrivePositionView {
public:
    virtual ~IDrivePositionView() = default;
    virtual bool hasPosition() const = 0;
    virtual int track() const = 0;  // 1-based
    virtual int sector() const = 0;
};
