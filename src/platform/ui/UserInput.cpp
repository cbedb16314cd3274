#include "platform/ui/UserInput.h"

#include <cstdint>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui::input {

namespace {

// Code points of UTF-8 text; a malformed byte stands for itself.
std::vector<std::uint32_t> codePoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length. For the bytes C3 A9, C3 >> 5 is
        // 6, so the length is 2; the mask 0x7F >> 2 = 0x1F keeps 3, and (3 << 6) | 0x29 gives
        // U+00E9.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 1;
        // A sequence cut short by the end of the text is taken byte by byte, which keeps the loop
        // below from reading past the end.
        if (length == 1 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::uint32_t cp = lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k) {
            cp = (cp << 6) |
                 (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

WindowHandle control(WindowHandle dialog, int id) {
    return Window(dialog).GetDlgItem(id).GetSafeHwnd();
}

} // namespace

bool Click(WindowHandle dialog, int id) {
    const WindowHandle target = control(dialog, id);
    return target && PostMessage(target, WM_LBUTTONDOWN) && PostMessage(target, WM_LBUTTONUP);
}

bool TypeText(WindowHandle dialog, int id, std::string_view text) {
    const WindowHandle target = control(dialog, id);
    WindowClass cls = WindowClass::Static;
    if (!detail::withWindow(target, [&](WindowState& s) { cls = s.cls; })) {
        return false;
    }
    // Selecting all the old text first makes the first typed character replace it. The combo box
    // takes both ends in one lParam, start in the low half and end in the high half, while the
    // edit control takes them as wParam and lParam.
    if (cls == WindowClass::ComboBox) {
        PostMessage(target, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    } else if (cls == WindowClass::Edit) {
        PostMessage(target, EM_SETSEL, 0, -1);
    } else {
        return false;
    }
    // With no characters the loop below would post nothing and leave the old text in place, merely
    // selected.
    if (text.empty()) {
        return PostMessage(target, WM_CHAR, VK_BACK); // deletes the selection
    }
    for (const std::uint32_t cp : codePoints(text)) {
        PostMessage(target, WM_CHAR, cp);
    }
    return true;
}

bool SelectItem(WindowHandle dialog, int id, int index) {
    const WindowHandle target = control(dialog, id);
    return target && PostMessage(target, UIM_CHOOSEITEM,
                                 static_cast<WPARAM>(static_cast<std::intptr_t>(index)));
}

bool PressKey(WindowHandle dialog, UINT virtualKey) {
    const Window focus = Window(dialog).GetFocus();
    // With no focused control the key goes to the dialog itself.
    return PostMessage(focus.GetSafeHwnd() ? focus.GetSafeHwnd() : dialog, WM_KEYDOWN, virtualKey);
}

bool Close(WindowHandle window) {
    return PostMessage(window, WM_SYSCOMMAND, SC_CLOSE);
}

bool ChooseSystemMenuItem(WindowHandle window, UINT id) {
    const WindowState* state = FindWindowState(window);
    if (state == nullptr || !state->systemMenu) {
        return false;
    }
    const MenuItem* item = state->systemMenu->findItem(id);
    // An item that the menu lacks or shows grayed cannot be chosen, so no command is posted for
    // it.
    if (item == nullptr || (item->flags & MF_GRAYED) != 0) {
        return false;
    }
    return PostMessage(window, WM_SYSCOMMAND, id);
}

bool Minimise(WindowHandle window) {
    return PostMessage(window, WM_SYSCOMMAND, SC_MINIMIZE);
}

bool Restore(WindowHandle window) {
    return PostMessage(window, WM_SYSCOMMAND, SC_RESTORE);
}

bool Reframed(WindowHandle window, FrameInsets insets) {
    const std::shared_ptr<WindowState> state = detail::lookup(window);
    if (!state || !state->queue) {
        return false;
    }
    // The frame is changed on the owning thread, inside its next peek. The window may be gone by
    // then, so the call holds the handle and not the state.
    return state->queue->postCall([window, insets] {
        detail::withWindow(window, [&](WindowState& s) {
            s.frame = insets;
            detail::invalidate(s, nullptr, true);
        });
    });
}

bool Resized(WindowHandle window, int width, int height) {
    const std::shared_ptr<WindowState> state = detail::lookup(window);
    if (!state || !state->queue) {
        return false;
    }
    return state->queue->postCall([window, width, height] {
        detail::withWindow(window, [&](WindowState& s) {
            s.rect.right = s.rect.left + width;
            s.rect.bottom = s.rect.top + height;
            detail::invalidate(s, nullptr, true);
        });
    });
}

} // namespace platform::ui::input
