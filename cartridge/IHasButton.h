#pragma once

#include <string>

// Front-panel buttons of a cartridge: button 0 "Freeze", button 1 "Reset" where there are two.
class IHasButton {
public:
    virtual ~IHasButton() = default;
    virtual int buttonCount() const = 0;
    // The label the menu shows; empty for an index without a button.
    virtual std::string buttonName(int index) const = 0;
    // Performs the button's action at once; an index without a button does nothing.
    virtual void pressButton(int index) = 0;

protected:
    // The names of a freezer's buttons: "Freeze", then "Reset" where it has two.
    static std::string freezerButtonName(int index, int count) {
        if (index == 0 && count >= 1) return "Freeze";
        if (index == 1 && count >= 2) return "Reset";
        return "";
    }
};
