/*
 * Drives Win32 dialogs in both directions: setters push the layer's state into the windows, and
 * one shared dialog procedure turns what the user does into calls on a NativeInput. create hands
 * the object's address to that procedure, which opens a Record for the dialog; WM_NCDESTROY drops
 * it again. The Record owns the GDI objects that the windows merely borrow, so a replacement
 * reaches the window before the old object is freed. paint draws into a bitmap in the Record, and
 * WM_PAINT later copies it to the screen. While rendering_ is above 0, control notifications are
 * dropped.
 */
#include "platform/ui/win32/NativeDialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/ui/win32/NativePictures.h"
#include "platform/win32/WideText.h"

namespace platform::ui::win32 {

namespace {

// The layer's "no colour set".
constexpr std::uint32_t kDefaultColour = 0xFF000000u;

// Marks the back end's own calls on the controls: the notifications they raise (EN_CHANGE from
// SetWindowText, focus from SetFocus) are not the user's input.
class Rendering {
public:
    // A depth rather than a flag: when one marked call runs inside another, the inner scope's end
    // leaves the count at 1, not 0. The scope covers the notifications because the controls send
    // them synchronously, before the marked call returns.
    explicit Rendering(int& depth) : depth_(depth) { ++depth_; }
    ~Rendering() { --depth_; }
    // A copy would lower the depth a second time without having raised it.
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

private:
    int& depth_;
};

struct BrushDeleter {
    void operator()(HBRUSH brush) const { ::DeleteObject(brush); }
};
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter>;

} // namespace

// What the back end keeps for one native dialog besides the system's own state.
struct NativeDialogs::Record {
    UniqueBitmap store; // the client area as the layer painted it
    int storeWidth = 0;
    int storeHeight = 0;
    UniqueIcon bigIcon;
    UniqueIcon smallIcon;
    // Keyed by the control's handle, or by the dialog's own for its background.
    std::unordered_map<HWND, NativeColours> colours;
    // One brush per colour, kept until the dialog goes: the system uses a brush returned from
    // WM_CTLCOLOR* after the procedure has returned and does not delete it.
    std::map<std::uint32_t, UniqueBrush> brushes;
    // The pictures the static controls show. A control holds just the handle, so the object has to
    // live here for as long as it is shown.
    std::unordered_map<HWND, UniqueBitmap> bitmaps;
    std::unordered_map<HWND, UniqueIcon> icons;
};

namespace {

using DialogRecord = NativeDialogs::Record;

HWND Hwnd(NativeWindow window) {
    return static_cast<HWND>(window);
}

// A failed call gives an empty string, which matches none of the classes compared against.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    const int length = ::GetClassNameW(window, name, 64);
    return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

// Window class names ignore case, so the comparison does too.
bool IsComboBox(HWND window) {
    return ::lstrcmpiW(ClassOf(window).c_str(), WC_COMBOBOXW) == 0;
}

// The reported length leaves out the terminator, hence the extra character in the buffer. It can
// also be larger than the real text, so the string is cut to what was actually copied: with 10
// reported and 8 copied, 8 remain.
std::string TextOf(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return NarrowToUtf8(text);
}

// A drop-down list of the dialog that is open: it takes Enter and Escape itself.
bool DropDownOpen(HWND dialog) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (IsComboBox(child) && ::SendMessageW(child, CB_GETDROPPEDSTATE, 0, 0) != 0) {
            return true;
        }
    }
    return false;
}

// For most messages a dialog procedure returns only "handled" or "not handled"; the message's real
// result goes through DWLP_MSGRESULT. Returning a result of 0 directly would read as "not handled"
// and let the default processing run.
INT_PTR Answer(HWND dialog, LRESULT result) {
    ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

void ReportCommand(NativeInput& input, HWND control, UINT code) {
    // Notification codes overlap between classes (CBN_SELCHANGE is BN_PAINT's number): the
    // control's class says which it is.
    const std::wstring cls = ClassOf(control);
    if (::lstrcmpiW(cls.c_str(), WC_BUTTONW) == 0) {
        if (code == BN_CLICKED) {
            input.clicked(control);
        } else if (code == BN_SETFOCUS) {
            input.focusMoved(control);
        }
    } else if (::lstrcmpiW(cls.c_str(), WC_EDITW) == 0) {
        if (code == EN_CHANGE) {
            input.textTyped(control, TextOf(control));
        } else if (code == EN_SETFOCUS) {
            input.focusMoved(control);
        }
    } else if (::lstrcmpiW(cls.c_str(), WC_COMBOBOXW) == 0) {
        if (code == CBN_EDITCHANGE) {
            input.textTyped(control, TextOf(control));
        } else if (code == CBN_SETFOCUS) {
            input.focusMoved(control);
        } else if (code == CBN_SELCHANGE) {
            // At CBN_SELCHANGE the edit field may still hold the old text, so the choice is
            // reported by its list index. CB_ERR means nothing is selected, and nothing is
            // reported.
            const LRESULT index = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                input.itemChosen(control, static_cast<int>(index));
            }
        }
    }
}

// The lookup inserts an empty entry for a new colour. If creating the brush fails the entry stays
// empty, and the next call for that colour tries again. The record keeps ownership; callers must
// not delete the result.
HBRUSH BrushFor(DialogRecord& record, std::uint32_t colour) {
    auto& brush = record.brushes[colour];
    if (!brush) {
        brush.reset(::CreateSolidBrush(colour));
    }
    return brush.get();
}

// The WM_CTLCOLOR* messages are an exception to Answer's way: the brush is the procedure's return
// value itself, and FALSE leaves the colours to the default processing.
INT_PTR AnswerColours(DialogRecord& record, HWND window, HDC dc) {
    const auto found = record.colours.find(window);
    if (found == record.colours.end() || !found->second.brush) {
        return FALSE; // the system's colours
    }
    const NativeColours& colours = found->second;
    ::SetTextColor(dc, colours.textColour);
    ::SetBkColor(dc, colours.bkColour);
    ::SetBkMode(dc, colours.transparent ? TRANSPARENT : OPAQUE);
    return reinterpret_cast<INT_PTR>(BrushFor(record, colours.brushColour));
}

// Returns false before BeginPaint when nothing has been painted yet, so that the default
// processing still finds the update region and paints the dialog itself.
bool PaintFromStore(HWND dialog, DialogRecord& record) {
    if (!record.store) {
        return false;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(dialog, &paint);
    HDC memory = ::CreateCompatibleDC(dc);
    // The store must be deselected again before the DC goes: a bitmap can be selected into one DC
    // at a time, and paint and EnsureStore select this one too.
    HGDIOBJ old = ::SelectObject(memory, record.store.get());
    ::BitBlt(dc, 0, 0, record.storeWidth, record.storeHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::EndPaint(dialog, &paint);
    return true;
}

// Keeps the store as large as the client area; a larger store keeps what was painted and shows
// the dialog colour elsewhere.
void EnsureStore(HWND dialog, DialogRecord& record) {
    RECT client;
    ::GetClientRect(dialog, &client);
    // A minimised dialog has an empty client area; at least 1 x 1 keeps the bitmap's size valid.
    const int width = std::max(1, static_cast<int>(client.right));
    const int height = std::max(1, static_cast<int>(client.bottom));
    if (record.store && record.storeWidth == width && record.storeHeight == height) {
        return;
    }
    // The bitmap is made compatible with the screen, not with the memory DC: a new memory DC holds
    // a 1 x 1 monochrome bitmap, and one compatible with it would be monochrome too.
    HDC screen = ::GetDC(nullptr);
    UniqueBitmap store(::CreateCompatibleBitmap(screen, width, height));
    ::ReleaseDC(nullptr, screen);
    HDC memory = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(memory, store.get());
    // The whole new store is filled first and the old one copied over it. Growing from 300 x 200
    // to 400 x 200 leaves the right 100 columns in the dialog colour; shrinking cuts off what no
    // longer fits.
    const RECT all{0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    if (record.store) {
        HDC previous = ::CreateCompatibleDC(nullptr);
        HGDIOBJ oldPrevious = ::SelectObject(previous, record.store.get());
        ::BitBlt(memory, 0, 0, record.storeWidth, record.storeHeight, previous, 0, 0, SRCCOPY);
        ::SelectObject(previous, oldPrevious);
        ::DeleteDC(previous);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    // The assignment deletes the old bitmap, which works because it was deselected above; GDI does
    // not delete a bitmap that is still selected into a DC.
    record.store = std::move(store);
    record.storeWidth = width;
    record.storeHeight = height;
}

// EnumFontFamiliesEx's callback: any family at all is the one asked for.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration at the first match.
    return 0;
}

struct BoxSearch {
    const NativeDialogs* ours = nullptr;
    HWND found = nullptr;
};

// Called for the thread's top-level windows until it returns FALSE. "#32770" is the system's
// dialog class, which a dialog made from a template also has unless the template names another; so
// the class alone does not tell a message box from one of ours, and owns has to be asked.
BOOL CALLBACK FindBox(HWND window, LPARAM searchParam) {
    auto& search = *reinterpret_cast<BoxSearch*>(searchParam);
    if (::IsWindowVisible(window) && !search.ours->owns(window) && ClassOf(window) == L"#32770") {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// The dialogs' procedure. Each dialog finds its NativeDialogs in DWLP_USER, set as the dialog
// is created (messages before WM_INITDIALOG, such as WM_SETFONT, are the system's).
class DialogProcedure {
public:
    static INT_PTR CALLBACK Run(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

INT_PTR CALLBACK DialogProcedure::Run(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the pointer create passed. The record is made here, inside the
        // CreateDialogIndirectParamW call, so it exists by the time create returns.
        auto* owner = reinterpret_cast<NativeDialogs*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        owner->records_[dialog] = std::make_unique<DialogRecord>();
        return FALSE; // the layer sets the focus
    }
    // DWLP_USER is still 0 for messages that come before WM_INITDIALOG, and the record is missing
    // after WM_NCDESTROY; both cases go to the default processing.
    auto* owner = reinterpret_cast<NativeDialogs*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    DialogRecord* record = owner != nullptr ? owner->recordOf(dialog) : nullptr;
    if (record == nullptr) {
        return FALSE;
    }
    NativeInput& input = owner->input_;
    switch (message) {
    case WM_COMMAND:
        // Commands without a control (the dialog manager's IDOK and IDCANCEL) are the
        // layer's to make: Enter and Escape reach it as keys.
        if (owner->rendering_ == 0 && lParam != 0) {
            ReportCommand(input, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        }
        return TRUE;
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of its own commands, so they are masked off before
        // comparing: 0xF063 becomes 0xF060, SC_CLOSE. The program's ids are passed on unmasked,
        // since all their bits count.
        const UINT command = static_cast<UINT>(wParam & 0xFFF0u);
        if (wParam < 0xF000u) {
            input.systemCommand(dialog, static_cast<unsigned>(wParam));
            return Answer(dialog, 0);
        }
        if (command == SC_CLOSE || command == SC_MINIMIZE || command == SC_RESTORE) {
            if (owner->rendering_ == 0) {
                input.systemCommand(dialog, command);
            }
            return Answer(dialog, 0);
        }
        return FALSE; // moving, the menu's own keyboard: the system's
    }
    case WM_CLOSE:
        return TRUE; // the dialog decides, from SC_CLOSE
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        input.nativeLoopEntered();
        return FALSE;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        input.nativeLoopLeft();
        return FALSE;
    case WM_ERASEBKGND:
        // With a store, WM_PAINT covers the background, so it is declared erased; erasing it first
        // would flicker. Without one the default processing erases.
        return record->store ? Answer(dialog, 1) : FALSE;
    case WM_PAINT:
        return PaintFromStore(dialog, *record) ? TRUE : FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return AnswerColours(*record, reinterpret_cast<HWND>(lParam),
                             reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORDLG:
        return AnswerColours(*record, dialog, reinterpret_cast<HDC>(wParam));
    case WM_NCDESTROY:
        // WM_NCDESTROY is the window's last message, and its controls are already destroyed, so
        // nothing still shows the pictures and icons freed here. `record` dangles from this line
        // on.
        owner->records_.erase(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

NativeDialogs::NativeDialogs(NativeInput& input) : input_(input) {}

// The back end destroys its dialogs first: no window is left whose procedure would look for
// this object.
NativeDialogs::~NativeDialogs() = default;

// nullptr for a window without a record, including a null handle; the setters that need a record
// then do nothing.
NativeDialogs::Record* NativeDialogs::recordOf(NativeWindow dialog) const {
    const auto found = records_.find(dialog);
    return found != records_.end() ? found->second.get() : nullptr;
}

// Looks at the direct parent alone, so it serves a dialog's controls but not windows inside them,
// such as a combo box's edit field.
NativeDialogs::Record* NativeDialogs::recordOfChild(NativeWindow control) const {
    return recordOf(::GetParent(Hwnd(control)));
}

bool NativeDialogs::owns(NativeWindow dialog) const {
    return records_.contains(dialog);
}

void InitNativeControls() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
}

// The object's address goes into the window, so the object has to stay in place for as long as the
// dialog exists.
NativeWindow NativeDialogs::create(const std::vector<std::uint8_t>& templateBytes) {
    // The bytes are WORD-aligned as a vector's storage is.
    return ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(templateBytes.data()),
        nullptr, DialogProcedure::Run, reinterpret_cast<LPARAM>(this));
}

void NativeBaseUnits(NativeWindow dialog, int& x, int& y) {
    // MapDialogRect scales x by base/4 and y by base/8, so a rectangle of 4 x 8 units comes back
    // as the base units themselves.
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(Hwnd(dialog), &units);
    x = units.right;
    y = units.bottom;
}

void NativeBaseUnitsAt96Dpi(NativeWindow dialog, int& x, int& y) {
    // Set first, so that the dialog's own units stand at 96 DPI and whenever a later step fails.
    NativeBaseUnits(dialog, x, y);
    constexpr int kReferenceDpi = 96;
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(Hwnd(dialog), WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    if (dpi != kReferenceDpi && dpi > 0 && font != nullptr &&
        ::GetObjectW(font, sizeof logical, &logical) != 0) {
        // The same face at the same point size, as 96 DPI gives it in pixels; measured as the
        // dialog manager measures its font: the letters' average width and the font's height.
        logical.lfHeight = ::MulDiv(logical.lfHeight, kReferenceDpi, dpi);
        // Zero lets the font mapper choose the width that suits the new height; the old width
        // would distort the letters. At 120 DPI a height of -13 has just become -10.
        logical.lfWidth = 0;
        if (HFONT reference = ::CreateFontIndirectW(&logical)) {
            const HGDIOBJ previous = ::SelectObject(screen, reference);
            static constexpr wchar_t kLetters[] =
                L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
            TEXTMETRICW metrics{};
            SIZE letters{};
            if (::GetTextMetricsW(screen, &metrics) != FALSE &&
                ::GetTextExtentPoint32W(screen, kLetters, 52, &letters) != FALSE) {
                // The average over 52 letters, rounded to the nearest pixel: a width of 338 gives
                // 338 / 26 = 13, then (13 + 1) / 2 = 7, for an average of 6.5.
                x = static_cast<int>((letters.cx / 26 + 1) / 2);
                y = static_cast<int>(metrics.tmHeight);
            }
            ::SelectObject(screen, previous);
            ::DeleteObject(reference);
        }
    }
    ::ReleaseDC(nullptr, screen);
}

// For a top-level window this index sets the owner, not the parent: the dialog stays top-level and
// is kept above its owner.
void SetNativeOwner(NativeWindow dialog, NativeWindow owner) {
    ::SetWindowLongPtrW(Hwnd(dialog), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

// Walks the Z order from the top, which is the template's order as long as nothing reorders the
// controls; setRect passes SWP_NOZORDER and so keeps it.
std::vector<NativeWindow> NativeChildren(NativeWindow dialog) {
    std::vector<NativeWindow> children;
    for (HWND child = ::GetWindow(Hwnd(dialog), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

// DestroyWindow runs the whole teardown before it returns, so the focus changes it causes fall
// under the mark, and the record is gone afterwards.
void NativeDialogs::destroy(NativeWindow dialog) {
    Rendering rendering(rendering_);
    ::DestroyWindow(Hwnd(dialog));
}

void NativeFrameInsets(unsigned style, unsigned exStyle, int& left, int& top, int& right,
                       int& bottom) {
    // The dialog manager gives modal-frame dialogs the modal frame's extended style.
    if ((style & DS_MODALFRAME) != 0) {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    // An empty client rectangle grown by the frame leaves just the frame: (-3, -26, 3, 3) gives
    // insets of 3, 26, 3 and 3, the caption being part of the top. No menu bar is counted.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    left = static_cast<int>(-frame.left);
    top = static_cast<int>(-frame.top);
    right = static_cast<int>(frame.right);
    bottom = static_cast<int>(frame.bottom);
}

int NativeSystemMetric(int index) {
    return ::GetSystemMetrics(index);
}

bool NativeFontInstalled(std::string_view face) {
    const std::wstring wide = WidenUtf8(face);
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // An empty name would make the enumeration list all families and so report a match.
    // LF_FACESIZE counts the terminator, which the zeroed structure supplies, so a name may have
    // at most LF_FACESIZE - 1 characters.
    if (wide.empty() || wide.size() >= LF_FACESIZE) {
        return false;
    }
    std::copy(wide.begin(), wide.end(), wanted.lfFaceName);
    bool found = false;
    HDC screen = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(screen, &wanted, FontFound, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

void NativeDialogs::setText(NativeWindow window, std::string_view text) {
    Rendering rendering(rendering_);
    ::SetWindowTextW(Hwnd(window), WidenUtf8(text).c_str());
}

std::string NativeText(NativeWindow window) {
    return TextOf(Hwnd(window));
}

void NativeDialogs::setEnabled(NativeWindow window, bool enabled) {
    Rendering rendering(rendering_);
    ::EnableWindow(Hwnd(window), enabled ? TRUE : FALSE);
}

void NativeDialogs::setVisible(NativeWindow window, bool visible) {
    Rendering rendering(rendering_);
    const HWND hwnd = Hwnd(window);
    // A dialog (owned or not) comes up active, so that the keyboard is its own.
    const bool topLevel = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0;
    // SW_SHOWNORMAL activates the window and also restores a minimised one. Controls and hiding
    // take the path below, where SW_SHOWNA shows without activating.
    if (visible && topLevel) {
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        ::SetForegroundWindow(hwnd);
        return;
    }
    ::ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void NativeDialogs::setRect(NativeWindow window, int left, int top, int right, int bottom) {
    Rendering rendering(rendering_);
    ::SetWindowPos(Hwnd(window), nullptr, left, top, right - left, bottom - top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeDialogs::setIconic(NativeWindow dialog, bool iconic) {
    Rendering rendering(rendering_);
    // Acting on a difference alone also spares a maximised dialog: SW_RESTORE would bring it back
    // to normal size although it is not minimised.
    if ((::IsIconic(Hwnd(dialog)) != FALSE) != iconic) {
        ::ShowWindow(Hwnd(dialog), iconic ? SW_MINIMIZE : SW_RESTORE);
    }
}

void NativeDialogs::setFocus(NativeWindow control) {
    Rendering rendering(rendering_);
    const HWND hwnd = Hwnd(control);
    // Focus inside the combo box counts as the combo's own; setting it again would pull it out of
    // the edit field and back.
    const HWND focus = ::GetFocus();
    // A combo box's focus is in its edit field.
    if (focus != hwnd && (focus == nullptr || ::GetParent(focus) != hwnd)) {
        ::SetFocus(hwnd);
    }
}

void NativeDialogs::setCheck(NativeWindow button, int check) {
    Rendering rendering(rendering_);
    if (::SendMessageW(Hwnd(button), BM_GETCHECK, 0, 0) != check) {
        ::SendMessageW(Hwnd(button), BM_SETCHECK, static_cast<WPARAM>(check), 0);
    }
}

void NativeDialogs::setComboItems(NativeWindow combo, const std::vector<std::string>& items) {
    Rendering rendering(rendering_);
    const HWND hwnd = Hwnd(combo);
    std::vector<std::string> shown;
    // Reads the current list back from the control, so no copy of it has to be kept in step. An
    // error length of -1 is treated as an empty text.
    const LRESULT count = ::SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        shown.push_back(NarrowToUtf8(text));
    }
    // An unchanged list is left alone, which keeps the selection and the text in the edit field.
    // Otherwise the reset below clears both, so the selection has to be set after the items.
    if (shown == items) {
        return;
    }
    // Emptying the list empties the edit field too: the caller draws the text again.
    ::SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        ::SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(item).c_str()));
    }
}

void NativeDialogs::setComboSelection(NativeWindow combo, int index) {
    Rendering rendering(rendering_);
    // With nothing selected CB_GETCURSEL returns -1, so an index of -1 matches that state, and
    // otherwise clears the selection. CB_SETCURSEL also rewrites the edit field, which a matching
    // index avoids.
    if (::SendMessageW(Hwnd(combo), CB_GETCURSEL, 0, 0) != index) {
        ::SendMessageW(Hwnd(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void NativeDialogs::setProgress(NativeWindow bar, int low, int high, int pos,
                                std::uint32_t colour) {
    Rendering rendering(rendering_);
    // The range goes first because the bar limits a position to its current range: moving from
    // 0..100 to 0..200 with position 150, the other order would stop at 100.
    const HWND hwnd = Hwnd(bar);
    ::SendMessageW(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
    ::SendMessageW(hwnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    // The manifest names no common controls 6, so the bar is drawn without visual styles and
    // takes the colour it is told.
    const bool wanted = colour != kDefaultColour;
    ::SendMessageW(hwnd, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(wanted ? colour : CLR_DEFAULT));
}

void NativeDialogs::setWindowIcons(NativeWindow dialog, const Picture& big, const Picture& small) {
    DialogRecord* record = recordOf(dialog);
    if (record == nullptr) {
        return;
    }
    // WM_SETICON does not take ownership, so the record keeps the icons alive. The old ones are
    // freed by the assignments at the end, once the window has the new ones. A picture that yields
    // no icon clears the window's.
    UniqueIcon bigIcon(MakeNativeIcon(big));
    UniqueIcon smallIcon(MakeNativeIcon(small));
    ::SendMessageW(Hwnd(dialog), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    ::SendMessageW(Hwnd(dialog), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
    // The window no longer uses the old ones.
    record->bigIcon = std::move(bigIcon);
    record->smallIcon = std::move(smallIcon);
}

void NativeDialogs::setStaticPicture(NativeWindow control, const Picture& picture, bool icon) {
    const HWND hwnd = Hwnd(control);
    DialogRecord* record = recordOfChild(control);
    if (record == nullptr) {
        return;
    }
    if (icon) {
        // The same order as in setWindowIcons: the control gets the new image first, then the
        // assignment frees the one it showed before.
        UniqueIcon image(MakeNativeIcon(picture));
        ::SendMessageW(hwnd, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(image.get()));
        record->icons[hwnd] = std::move(image);
        return;
    }
    UniqueBitmap image(MakeNativeBitmap(picture));
    ::SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image.get()));
    record->bitmaps[hwnd] = std::move(image);
}

void SetNativeSystemMenu(NativeWindow dialog, const std::vector<NativeMenuEntry>& entries) {
    const HWND hwnd = Hwnd(dialog);
    ::GetSystemMenu(hwnd, TRUE); // back to the system's own entries
    // The call with TRUE discards the modified menu and returns no handle; this one makes a fresh
    // copy that can be changed. Repeated calls therefore do not pile up entries. It is null for a
    // dialog without a system menu.
    HMENU menu = ::GetSystemMenu(hwnd, FALSE);
    if (menu == nullptr) {
        return;
    }
    for (const NativeMenuEntry& entry : entries) {
        if (entry.separator) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(menu, MF_STRING | (entry.grayed ? MF_GRAYED : 0u), entry.id,
                          WidenUtf8(entry.text).c_str());
        }
    }
}

void NativeDialogs::setColours(NativeWindow window, const NativeColours& colours) {
    const HWND hwnd = Hwnd(window);
    // A dialog has a record under its own handle, a control under its parent's. The dialog is
    // tried first, since for a top-level window GetParent can give the owner.
    DialogRecord* record = recordOf(window);
    if (record == nullptr) {
        record = recordOfChild(window);
    }
    if (record == nullptr) {
        return;
    }
    // Compared before the assignment below, which overwrites the very entry `previous` points to.
    // The repaint makes the control ask for its colours again through WM_CTLCOLOR*.
    const auto previous = record->colours.find(hwnd);
    const bool changed = previous == record->colours.end() ||
                         previous->second.brush != colours.brush ||
                         previous->second.brushColour != colours.brushColour ||
                         previous->second.textColour != colours.textColour;
    record->colours[hwnd] = colours;
    if (changed) {
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void NativeDialogs::paint(NativeWindow dialog, std::span<const NativePaintOp> ops) {
    const HWND hwnd = Hwnd(dialog);
    DialogRecord* record = recordOf(dialog);
    if (record == nullptr) {
        return;
    }
    // Has to come first: it creates the store on the first paint and fits it to the client area.
    // It does not clear an existing one, so areas no operation covers keep their earlier content.
    EnsureStore(hwnd, *record);
    HDC memory = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(memory, record->store.get());
    // Operations are drawn in order, later ones over earlier ones. A fill leaves out its right and
    // bottom edges: left 10 and right 20 cover 10 columns. An icon is drawn at the picture's own
    // size, whatever its right and bottom say.
    for (const NativePaintOp& op : ops) {
        if (!op.icon) {
            const RECT rect{op.left, op.top, op.right, op.bottom};
            ::FillRect(memory, &rect, BrushFor(*record, op.colour));
        } else if (op.picture != nullptr && !op.picture->empty()) {
            const UniqueIcon icon(MakeNativeIcon(*op.picture));
            ::DrawIconEx(memory, op.left, op.top, icon.get(), op.picture->width, op.picture->height,
                         0, nullptr, DI_NORMAL);
        }
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    // The dialog has no WS_CLIPCHILDREN (group boxes are see-through): its controls are drawn
    // again over what it shows.
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool NativeDialogs::takeInput(const void* nativeMsg) {
    const MSG& msg = *static_cast<const MSG*>(nativeMsg);
    // Messages posted to the thread rather than to a window belong to no dialog.
    if (msg.hwnd == nullptr) {
        return false;
    }
    // Keyboard messages are addressed to the focused control, or to the edit field inside a combo
    // box; the root ancestor is the dialog.
    const HWND dialog = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (!owns(dialog)) {
        return false;
    }
    const bool enterOrEscape =
        msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
    if (enterOrEscape && !DropDownOpen(dialog) && (::GetKeyState(VK_MENU) & 0x8000) == 0) {
        input_.keyPressed(dialog, static_cast<unsigned>(msg.wParam));
        return true;
    }
    if ((msg.message == WM_CHAR) && (msg.wParam == L'\r' || msg.wParam == 0x1B) &&
        !DropDownOpen(dialog)) {
        return true; // the key went to the layer already
    }
    // IsDialogMessageW translates and dispatches the messages it takes, so the caller must not do
    // so again after true.
    return ::IsDialogMessageW(dialog, const_cast<MSG*>(&msg)) != FALSE;
}

NativeWindow NativeDialogs::findOpenBox() const {
    BoxSearch search{this, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&search));
    // The enumeration is finished when EnumThreadWindows returns, so the search can live on the
    // stack. nullptr stays when no window matched.
    return search.found;
}

// Posts the message a click on the button would send, with the id in the low word and BN_CLICKED
// in the high one. Being posted, it returns at once, and the box acts on it from its own message
// loop.
void PressNativeBoxButton(NativeWindow box, int button) {
    const HWND hwnd = Hwnd(box);
    ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, button)));
}

} // namespace platform::ui::win32
