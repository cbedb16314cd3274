#include "platform/ui/Controls.h"

#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

// Lends the string's own buffer, so the string has to outlive the send; callers hold it in a local
// variable until SendMessage returns.
LPARAM textArg(const std::string& text) {
    return reinterpret_cast<LPARAM>(text.c_str());
}

// Widens through a signed type, so -1 becomes a WPARAM with all bits set and is -1 again when the
// receiver casts it to int.
WPARAM indexArg(int index) {
    return static_cast<WPARAM>(static_cast<std::intptr_t>(index));
}

} // namespace

int Button::GetCheck() const {
    return static_cast<int>(SendMessage(BM_GETCHECK));
}

void Button::SetCheck(int check) const {
    SendMessage(BM_SETCHECK, indexArg(check));
}

void Button::Click() const {
    SendMessage(BM_CLICK);
}

int ComboBox::AddString(std::string_view text) const {
    // A string_view need not end in a null character, which the receiver of a bare pointer relies
    // on; the copy supplies it.
    const std::string copy(text);
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, textArg(copy)));
}

void ComboBox::ResetContent() const {
    SendMessage(CB_RESETCONTENT);
}

int ComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT));
}

int ComboBox::GetCurSel() const {
    // A window that is gone has no selection either.
    return IsWindow() ? static_cast<int>(SendMessage(CB_GETCURSEL)) : -1;
}

int ComboBox::SetCurSel(int index) const {
    return static_cast<int>(SendMessage(CB_SETCURSEL, indexArg(index)));
}

std::string ComboBox::GetLBText(int index) const {
    // Read in one step on the control's thread: CB_GETLBTEXT's unbounded buffer could be
    // overrun if the item changed between asking for its length and copying it.
    std::string text;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        if (const auto* data = std::get_if<ComboBoxData>(&s.data);
            data != nullptr && index >= 0 && index < static_cast<int>(data->items.size())) {
            // text stays empty unless this line runs, so a wrong window type or an index outside
            // the list gives the same result as an empty item.
            text = data->items[static_cast<std::size_t>(index)];
        }
    });
    return text;
}

int ComboBox::GetLBTextLen(int index) const {
    // A window that is gone must give CB_ERR, because 0 is a valid length.
    return IsWindow() ? static_cast<int>(SendMessage(CB_GETLBTEXTLEN, indexArg(index)))
                      : static_cast<int>(CB_ERR);
}

int ComboBox::FindStringExact(int startAfter, std::string_view text) const {
    const std::string copy(text);
    return IsWindow() ? static_cast<int>(
                            SendMessage(CB_FINDSTRINGEXACT, indexArg(startAfter), textArg(copy)))
                      : static_cast<int>(CB_ERR);
}

void ProgressBar::SetRange(short low, short high) const {
    // Both limits share one lParam, low in the lower 16 bits; low = -1 and high = 100 travel as
    // 0x0064FFFF.
    SendMessage(PBM_SETRANGE, 0,
                MAKELPARAM(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)));
}

void ProgressBar::SetRange32(int low, int high) const {
    SendMessage(PBM_SETRANGE32, indexArg(low), high);
}

void ProgressBar::GetRange(int& low, int& high) const {
    // A nonzero wParam asks for the low limit, zero for the high one.
    low = static_cast<int>(SendMessage(PBM_GETRANGE, 1));
    high = static_cast<int>(SendMessage(PBM_GETRANGE, 0));
}

int ProgressBar::SetPos(int pos) const {
    return static_cast<int>(SendMessage(PBM_SETPOS, indexArg(pos)));
}

int ProgressBar::GetPos() const {
    return static_cast<int>(SendMessage(PBM_GETPOS));
}

COLORREF ProgressBar::SetBarColor(COLORREF color) const {
    return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color)));
}

COLORREF ProgressBar::GetBarColor() const {
    return static_cast<COLORREF>(SendMessage(PBM_GETBARCOLOR));
}

} // namespace platform::ui
