#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Window.h"

// Wrappers of the built-in controls, bound to a child window by data exchange (DDX_Control).
// Every call is a message to the control, so they may be used from any thread.
namespace platform::ui {

class Button : public Window {
public:
    using Window::Window;
    int GetCheck() const; // BST_UNCHECKED / BST_CHECKED
    void SetCheck(int check) const;
    // Clicks it as a user would: nothing happens when it is disabled.
    void Click() const;
};

class Edit : public Window {
public:
    using Window::Window;
};

class ComboBox : public Window {
public:
    using Window::Window;
    // Appends (no sorting); returns the new item's index.
    int AddString(std::string_view text) const;
    // Removes every item and empties the edit field.
    void ResetContent() const;
    int GetCount() const;
    // -1 when nothing is selected.
    int GetCurSel() const;
    // Selects an item and shows its text in the edit field; -1 clears both. Returns the index,
    // or CB_ERR for -1 or an index out of range (the selection is then cleared).
    int SetCurSel(int index) const;
    std::string GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    int FindStringExact(int startAfter, std::string_view text) const;
};

class ProgressBar : public Window {
public:
    using Window::Window;
    void SetRange(short low, short high) const;
    void SetRange32(int low, int high) const;
    void GetRange(int& low, int& high) const;
    // The position is kept inside the range; returns the previous position.
    int SetPos(int pos) const;
    int GetPos() const;
    // Returns the previous colour (CLR_DEFAULT when none was set).
    COLORREF SetBarColor(COLORREF color) const;
    COLORREF GetBarColor() const;
};

} // namespace platform::ui
