/*
 * Gives the built-in controls their behaviour: one procedure object per kind turns messages into
 * changes of the window's text and its ControlData, announces them with notifyChanged, and reports
 * to the parent by WM_COMMAND. The procedures read their data with std::get, which throws if the
 * variant holds another type, so controlProcedure and initialControlData must agree on each class.
 * Clicks, choices and typing reach the parent; checks, selections and progress set by the program
 * don't, but setting an edit field's text does. Other messages go to defWindowProc.
 */
#include "platform/ui/ControlProcedures.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui::detail {

namespace {

// The id travels in the low word of wParam and the code in the high word. The handler may destroy
// the control, so callers do this last and don't touch self afterwards.
void notifyParent(const WindowState& self, UINT code) {
    SendMessage(self.parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(self.id), code),
                self.handle.toLParam());
}

// The lead byte carries the length and the top bits, each further byte six more bits: 0x20AC
// becomes E2 82 AC. typeInto has already refused values above 0x10FFFF, so four bytes are enough.
void appendUtf8(std::string& text, std::uint32_t cp) {
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Pops continuation bytes (10xxxxxx) and then the lead byte, so a backspace removes a whole code
// point: of E2 82 AC it pops AC, 82 and E2, then stops.
void dropLastUtf8(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) {
            return;
        }
    }
}

// One typed character into an edit field. False for keys that don't edit (Enter, Tab, ...).
bool typeInto(std::string& text, bool& replaceAll, WPARAM cp) {
    // Backspace is itself a control code, so it needs its exception before the others are refused.
    if (cp != VK_BACK && (cp < 0x20 || cp == 0x7F || cp > 0x10FFFF)) {
        return false;
    }
    // With everything selected, a character replaces the text, while a backspace just clears it
    // and must not delete further. The selection is then used up, and the next key works at the
    // end.
    if (replaceAll) {
        text.clear();
        replaceAll = false;
    } else if (cp == VK_BACK) {
        dropLastUtf8(text);
    }
    if (cp != VK_BACK) {
        appendUtf8(text, static_cast<std::uint32_t>(cp));
    }
    // Also true for a backspace in an empty text, so the caller still announces a change.
    return true;
}

const char* textParam(LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text != nullptr ? text : "";
}

// Returns the length without the terminator, though that is copied too: "Cat" writes four bytes
// and returns 3. The buffer must hold one byte more than CB_GETLBTEXTLEN reports.
LRESULT copyText(const std::string& text, LPARAM lParam) {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (buffer == nullptr) {
        return CB_ERR;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

class StaticProcedure final : public WindowProcedure {
public:
    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override {
        return defWindowProc(self, message, wParam, lParam);
    }
};

// A click is a press followed by a release: the first sets pressed, and the second acts only if it
// finds it set. The type bits of the style decide what the click changes.
class ButtonProcedure final : public WindowProcedure {
public:
    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override {
        auto& data = std::get<ButtonData>(self.data);
        const unsigned type = self.style & BS_TYPEMASK;
        switch (message) {
        case BM_GETCHECK:
            return data.check;
        case BM_SETCHECK:
            // Sets this button alone: the other radio buttons of its group keep their checks.
            if (data.check != static_cast<int>(wParam)) {
                data.check = static_cast<int>(wParam);
                notifyChanged(self, WindowChange::Control);
            }
            return 0;
        case BM_CLICK:
            // Takes the same path as the mouse, so a disabled button or a group box ignores
            // BM_CLICK too.
            SendMessage(self.handle, WM_LBUTTONDOWN);
            SendMessage(self.handle, WM_LBUTTONUP);
            return 0;
        case WM_LBUTTONDOWN:
            // Group boxes are transparent to the mouse; disabled buttons get no input.
            if (type == BS_GROUPBOX || !acceptsInput(self)) {
                return 0;
            }
            data.pressed = true;
            // The focus moves on the press, before the click is reported, and is announced only if
            // it was elsewhere.
            if (const auto dialog = lookup(self.parent); dialog && dialog->focus != self.handle) {
                dialog->focus = self.handle;
                notifyChanged(*dialog, WindowChange::Focus);
            }
            return 0;
        case WM_LBUTTONUP:
            if (!data.pressed) {
                return 0;
            }
            // Cleared first, so a second release does nothing. Input is checked again because the
            // button may have been disabled since the press.
            data.pressed = false;
            if (!acceptsInput(self)) {
                return 0;
            }
            click(self, type);
            return 0;
        default:
            return defWindowProc(self, message, wParam, lParam);
        }
    }

private:
    // The check changes before the parent is told, so a handler that asks for it gets the new
    // state. Types other than the two automatic ones only report.
    static void click(WindowState& self, unsigned type) {
        auto& data = std::get<ButtonData>(self.data);
        if (type == BS_AUTORADIOBUTTON) {
            checkInGroup(self);
        } else if (type == BS_AUTOCHECKBOX) {
            data.check = data.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            notifyChanged(self, WindowChange::Control);
        }
        // The handler may destroy the button: nothing of it is touched after this.
        notifyParent(self, BN_CLICKED);
    }

    // Checks this automatic radio button and unchecks the others of its group: the controls
    // from the one that starts the group (WS_GROUP) up to the next one that starts a group.
    static void checkInGroup(WindowState& self) {
        const auto dialog = lookup(self.parent);
        if (!dialog) {
            return;
        }
        const auto& siblings = dialog->children;
        const auto at = std::find(siblings.begin(), siblings.end(), self.handle);
        auto first = at;
        // Walks back to the group's start, or to the first child if none is marked. With A
        // (WS_GROUP), B, C, OK (WS_GROUP) and a click on C, it stops at A; the loop below then
        // visits A, B and C and ends at OK.
        while (first != siblings.begin()) {
            const auto state = lookup(*first);
            if (state && (state->style & WS_GROUP) != 0) {
                break;
            }
            --first;
        }
        for (auto it = first; it != siblings.end(); ++it) {
            const auto state = lookup(*it);
            if (!state) {
                continue;
            }
            // The group's first control carries WS_GROUP itself and must not end the loop.
            if (it != first && (state->style & WS_GROUP) != 0) {
                break;
            }
            // Other kinds of control between the radio buttons are passed over without ending the
            // group.
            if (state->cls != WindowClass::Button ||
                (state->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) {
                continue;
            }
            auto& data = std::get<ButtonData>(state->data);
            const int check = state->handle == self.handle ? BST_CHECKED : BST_UNCHECKED;
            if (data.check != check) {
                data.check = check;
                notifyChanged(*state, WindowChange::Control);
            }
        }
    }
};

// There is no caret: the selection is either the whole text (replaceAll) or empty at the end, and
// typing works there.
class EditProcedure final : public WindowProcedure {
public:
    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override {
        auto& data = std::get<EditData>(self.data);
        switch (message) {
        case EM_SETSEL:
            // Only a selection of everything is kept. For a text of 5 bytes, 0 to 5 and 0 to -1
            // set the flag; 0 to 3 and 2 to 5 clear it.
            data.replaceAll = wParam == 0 && (lParam == -1 ||
                                              static_cast<std::size_t>(lParam) >= self.text.size());
            return 0;
        case EM_GETSEL: {
            const auto length = static_cast<unsigned>(self.text.size());
            // Start in the low word, end in the high word, in bytes: for "abc" 0 and 3 when all is
            // selected, otherwise 3 and 3.
            return MAKELPARAM(data.replaceAll ? 0 : length, length);
        }
        case WM_CHAR:
            if (!acceptsInput(self) || !typeInto(self.text, data.replaceAll, wParam)) {
                return 0;
            }
            notifyChanged(self, WindowChange::Text);
            notifyParent(self, EN_CHANGE);
            return 0;
        case WM_SETTEXT:
            defWindowProc(self, message, wParam, lParam);
            // Without this, the next typed character would wipe the text just set.
            data.replaceAll = false;
            // Sent even when the text is the same, so an EN_CHANGE handler that sets this field's
            // text without a condition would re-enter itself endlessly.
            notifyParent(self, EN_CHANGE);
            return 1;
        default:
            return defWindowProc(self, message, wParam, lParam);
        }
    }
};

// Keeps the items, curSel (-1 for none) and the field's text in step: selecting an item copies it
// into the text, while typing changes the text and drops the selection.
class ComboBoxProcedure final : public WindowProcedure {
public:
    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override {
        auto& data = std::get<ComboBoxData>(self.data);
        auto& items = data.items;
        const auto count = static_cast<int>(items.size());
        // The cast by way of intptr_t keeps a wParam of -1 negative, which clears the selection or
        // starts a search at the top.
        const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        switch (message) {
        case CB_ADDSTRING: {
            const std::string text = textParam(lParam);
            auto at = items.end();
            if ((self.style & CBS_SORT) != 0) {
                // Finds the first item that sorts after the new one, ignoring case, so equal items
                // stay in the order they were added. "beta" goes between "Alpha" and "Gamma", at
                // 1.
                at = std::find_if(items.begin(), items.end(), [&](const std::string& item) {
                    return strcasecmp(item.c_str(), text.c_str()) > 0;
                });
            }
            // Must be worked out before the insertion, which can invalidate the iterator.
            const auto added = static_cast<int>(at - items.begin());
            items.insert(at, text);
            // The selection follows its item: with 2 selected, an insertion at 1 makes it 3. A
            // curSel of -1 is below any position and stays.
            if (data.curSel >= added) {
                ++data.curSel;
            }
            notifyChanged(self, WindowChange::Control);
            return added;
        }
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return data.curSel;
        case CB_SETCURSEL:
            // An index of -1 is the way to clear the selection, and it returns CB_ERR as well.
            if (index < 0 || index >= count) {
                select(self, -1);
                return CB_ERR;
            }
            select(self, index);
            return index;
        case CB_GETLBTEXT:
            return index < 0 || index >= count ? CB_ERR : copyText(items[index], lParam);
        case CB_GETLBTEXTLEN:
            return index < 0 || index >= count ? CB_ERR : static_cast<LRESULT>(items[index].size());
        case CB_RESETCONTENT:
            // The field's text goes with the items, even if it was typed. The parent isn't told.
            items.clear();
            data.curSel = -1;
            data.replaceAll = false;
            self.text.clear();
            notifyChanged(self, WindowChange::Control);
            notifyChanged(self, WindowChange::Text);
            return 0;
        case CB_FINDSTRINGEXACT: {
            const char* text = textParam(lParam);
            for (int n = 0; n < count; ++n) {
                // Begins after index and wraps round, trying index itself last: with 4 items and
                // index 2 the order is 3, 0, 1, 2. An empty list never enters the loop, so count
                // isn't zero here.
                const int i = (index + 1 + n) % count;
                if (strcasecmp(items[i].c_str(), text) == 0) {
                    return i;
                }
            }
            return CB_ERR;
        }
        case CB_SETEDITSEL:
            // Both ends are packed in lParam, start in the low word; an end of 0xFFFF is -1 in 16
            // bits and means the end of the text.
            data.replaceAll = LOWORD(static_cast<WPARAM>(lParam)) == 0 &&
                              (HIWORD(static_cast<WPARAM>(lParam)) == 0xFFFF ||
                               HIWORD(static_cast<WPARAM>(lParam)) >= self.text.size());
            return 1;
        case UIM_CHOOSEITEM:
            // This is the user's choice, so unlike CB_SETCURSEL it respects a disabled control and
            // tells the parent, even if the item was already selected.
            if (!acceptsInput(self) || index < 0 || index >= count) {
                return 0;
            }
            select(self, index);
            notifyParent(self, CBN_SELCHANGE);
            return 0;
        case WM_CHAR:
            if (!acceptsInput(self) || !typeInto(self.text, data.replaceAll, wParam)) {
                return 0;
            }
            // Typing makes the field free text: no list item is selected any more.
            if (data.curSel != -1) {
                data.curSel = -1;
                notifyChanged(self, WindowChange::Control);
            }
            notifyChanged(self, WindowChange::Text);
            notifyParent(self, CBN_EDITCHANGE);
            return 0;
        default:
            return defWindowProc(self, message, wParam, lParam);
        }
    }

private:
    // The index must be -1 or a valid position; the callers check it. Both changes are announced
    // even if the same item is selected again.
    static void select(WindowState& self, int index) {
        auto& data = std::get<ComboBoxData>(self.data);
        data.curSel = index;
        data.replaceAll = false;
        self.text = index >= 0 ? data.items[static_cast<std::size_t>(index)] : std::string();
        notifyChanged(self, WindowChange::Control);
        notifyChanged(self, WindowChange::Text);
    }
};

// Keeps pos inside the range through every change of either; the limits may come in either order.
class ProgressProcedure final : public WindowProcedure {
public:
    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override {
        auto& data = std::get<ProgressData>(self.data);
        switch (message) {
        case PBM_SETRANGE: {
            const LRESULT old =
                MAKELPARAM(static_cast<unsigned>(data.low), static_cast<unsigned>(data.high));
            // Each half is read as signed 16 bits, so 0xFFFF is -1 and not 65535.
            setRange(self, static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam))),
                     static_cast<std::int16_t>(HIWORD(static_cast<WPARAM>(lParam))));
            return old;
        }
        case PBM_SETRANGE32: {
            // The old limits are cut to 16 bits each to fit the result: a high of 100000 comes
            // back as 34464. PBM_GETRANGE returns one limit whole.
            const LRESULT old =
                MAKELPARAM(static_cast<unsigned>(data.low), static_cast<unsigned>(data.high));
            setRange(self, static_cast<int>(static_cast<std::intptr_t>(wParam)),
                     static_cast<int>(lParam));
            return old;
        }
        case PBM_GETRANGE:
            return wParam != 0 ? data.low : data.high;
        case PBM_SETPOS:
            return setPos(self, static_cast<int>(static_cast<std::intptr_t>(wParam)));
        case PBM_DELTAPOS:
            // A negative step moves back. In a range of 0 to 100, a step of 10 from 95 stores 100
            // and returns 95.
            return setPos(self, data.pos + static_cast<int>(static_cast<std::intptr_t>(wParam)));
        case PBM_GETPOS:
            return data.pos;
        case PBM_SETBARCOLOR: {
            const COLORREF old = data.barColor;
            const auto color = static_cast<COLORREF>(lParam);
            if (color != old) {
                data.barColor = color;
                notifyChanged(self, WindowChange::Control);
            }
            return static_cast<LRESULT>(old);
        }
        case PBM_GETBARCOLOR:
            return static_cast<LRESULT>(data.barColor);
        default:
            return defWindowProc(self, message, wParam, lParam);
        }
    }

private:
    static void setRange(WindowState& self, int low, int high) {
        auto& data = std::get<ProgressData>(self.data);
        data.low = low;
        data.high = high;
        // std::clamp needs its bounds in order, hence min and max. A pos of 80 becomes 50 when the
        // range shrinks to 0 to 50.
        data.pos = std::clamp(data.pos, std::min(low, high), std::max(low, high));
        notifyChanged(self, WindowChange::Control);
    }

    // Returns the position before the change, and announces nothing if clamping leaves it where it
    // was.
    static LRESULT setPos(WindowState& self, int pos) {
        auto& data = std::get<ProgressData>(self.data);
        const int old = data.pos;
        const int clamped =
            std::clamp(pos, std::min(data.low, data.high), std::max(data.low, data.high));
        if (clamped != old) {
            data.pos = clamped;
            notifyChanged(self, WindowChange::Control);
        }
        return old;
    }
};

} // namespace

// All windows of a class share one object, so a procedure must keep no state of its own; that
// belongs in WindowState.
WindowProcedure& controlProcedure(WindowClass cls) {
    static StaticProcedure staticProc;
    static ButtonProcedure buttonProc;
    static EditProcedure editProc;
    static ComboBoxProcedure comboProc;
    static ProgressProcedure progressProc;
    switch (cls) {
    case WindowClass::Button:
        return buttonProc;
    case WindowClass::Edit:
        return editProc;
    case WindowClass::ComboBox:
        return comboProc;
    case WindowClass::ProgressBar:
        return progressProc;
    case WindowClass::Static:
    case WindowClass::Dialog:
        break;
    }
    return staticProc;
}

// The result must be in the window before its first message: the procedures with data fetch it
// before they look at the message. Static and Dialog have none, hence monostate.
ControlData initialControlData(WindowClass cls) {
    switch (cls) {
    case WindowClass::Button:
        return ButtonData{};
    case WindowClass::Edit:
        return EditData{};
    case WindowClass::ComboBox:
        return ComboBoxData{};
    case WindowClass::ProgressBar:
        return ProgressData{};
    case WindowClass::Static:
    case WindowClass::Dialog:
        break;
    }
    return std::monostate{};
}

} // namespace platform::ui::detail
