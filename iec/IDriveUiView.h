#pragma once

#include <string>

// What the menu shows of a drive beside its lamps and position.
class IDriveUiView {
public:
    virtual ~IDriveUiView() = default;
    virtual std::string modelName() const = 0;
    virtual bool hasDisk() const = 0;
    virtual std::string mountedImagePath() const = 0;
};
