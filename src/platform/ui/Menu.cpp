/*
 * Keeps a window's system menu as a plain list of items and reports additions to whoever observes
 * the window's state.
 */
#include "platform/ui/Menu.h"

#include <utility>

#include "platform/ui/Messages.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

Menu::Menu(WindowHandle owner, std::vector<MenuItem> items)
    : owner_(owner), items_(std::move(items)) {}

bool Menu::AppendMenu(UINT flags, UINT id, std::string_view text) {
    if ((flags & MF_SEPARATOR) != 0) {
        // Separators are stored with id 0, which is why findItem skips them: a search for id 0
        // must not return one.
        items_.push_back(MenuItem{flags, 0, {}});
    } else if (text.empty()) {
        return false;
    } else {
        items_.push_back(MenuItem{flags, id, std::string(text)});
    }
    // Without a registered state for the owner, the item is still added and just no change is
    // reported.
    if (const WindowState* state = FindWindowState(owner_)) {
        detail::notifyChanged(*state, WindowChange::SystemMenu);
    }
    return true;
}

const MenuItem* Menu::findItem(UINT id) const {
    for (const MenuItem& item : items_) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace platform::ui
