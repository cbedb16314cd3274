#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Types.h"

namespace platform::ui {

struct MenuItem {
    UINT flags = 0; // MF_STRING, MF_SEPARATOR, MF_GRAYED
    UINT id = 0;    // command id; a choice posts WM_SYSCOMMAND with it (system menu)
    std::string text;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A window's system menu. Lives as long as its window; get it with Window::GetSystemMenu.
// Used on the window's thread only.
class Menu {
public:
    explicit Menu(WindowHandle owner, std::vector<MenuItem> items = {});

    // AppendMenu(MF_SEPARATOR) or AppendMenu(MF_STRING, id, text). Returns false for an item
    // without text that is not a separator.
    bool AppendMenu(UINT flags, UINT id = 0, std::string_view text = {});
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    const std::vector<MenuItem>& items() const { return items_; }
    // The item with this command id, or nullptr.
    const MenuItem* findItem(UINT id) const;

private:
    WindowHandle owner_;
    std::vector<MenuItem> items_;
};

} // namespace platform::ui
