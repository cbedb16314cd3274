/*
 * Runs native dialogs for the rest of the back end: it creates them from template bytes, applies
 * state to their controls and reports what the user does to a NativeInput. Each dialog gets a
 * DialogRecord when WM_INITDIALOG arrives and loses it at WM_NCDESTROY; the window procedure and
 * the setters that need kept resources find it by window handle. Setters hold a Rendering while
 * they call the system, and DialogProc drops the control notifications that arrive meanwhile.
 * Painting goes into a bitmap held by the record, from which WM_PAINT copies. Keyboard messages
 * pass through TakeDialogInput before they are dispatched.
 */
#include "platform/ui/win32/NativeDialog.h"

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
int g_rendering = 0;
// Scoped mark for such a call. The system sends these notifications synchronously, so they reach
// DialogProc while the object still lives. A count and not a flag, because marks can nest: with
// two alive the count is 2, and when the inner one ends it drops to 1, so the outer call stays
// marked. Not copyable, since a copy would decrement without having incremented.
class Rendering {
public:
    Rendering() { ++g_rendering; }
    ~Rendering() { --g_rendering; }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;
};

// Lets a unique_ptr own a GDI brush; DeleteObject is skipped for a null handle because unique_ptr
// does not call its deleter then.
struct BrushDeleter {
    void operator()(HBRUSH brush) const { ::DeleteObject(brush); }
};
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter>;

// What the back end keeps for one native dialog besides the system's own state.
struct DialogRecord {
    // Not owned: it is the object given to CreateNativeDialog and must outlive the dialog, whose
    // messages are reported to it until WM_NCDESTROY.
    NativeInput* input = nullptr;
    UniqueBitmap store; // the client area as the layer painted it
    int storeWidth = 0;
    int storeHeight = 0;
    UniqueIcon bigIcon;
    UniqueIcon smallIcon;
    // Keyed by control, or by the dialog's own handle for its background.
    std::unordered_map<HWND, NativeColours> colours;
    // One brush for each colour used, kept until the dialog goes: the system paints with a brush
    // after DialogProc has returned it.
    std::map<std::uint32_t, UniqueBrush> brushes;
    // The images that static controls show now. A control is only lent the handle, so it must stay
    // here until the control has been given another or is gone.
    std::unordered_map<HWND, UniqueBitmap> bitmaps;
    std::unordered_map<HWND, UniqueIcon> icons;
};

// UI thread only, as the windows are.
std::unordered_map<HWND, std::unique_ptr<DialogRecord>>& Records() {
    // The map holds pointers, so a record keeps its address when another dialog is added, for
    // example while a callback from the first one is still running.
    static std::unordered_map<HWND, std::unique_ptr<DialogRecord>> records;
    return records;
}

// Null for a window that is not one of these dialogs, and also for a dialog before its
// WM_INITDIALOG or after its WM_NCDESTROY. Callers test for it.
DialogRecord* RecordOf(HWND dialog) {
    const auto found = Records().find(dialog);
    return found != Records().end() ? found->second.get() : nullptr;
}

DialogRecord* RecordOfChild(HWND control) {
    return RecordOf(::GetParent(control));
}

HWND Hwnd(NativeWindow window) {
    return static_cast<HWND>(window);
}

// A failed call gives length 0 and so an empty name, which matches none of the classes compared
// with it.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    const int length = ::GetClassNameW(window, name, 64);
    return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

// Compared without regard to case, as the system treats class names.
bool IsComboBox(HWND window) {
    return ::lstrcmpiW(ClassOf(window).c_str(), WC_COMBOBOXW) == 0;
}

// The length the system announces may be larger than the text it then copies, so the buffer is
// sized by the first and cut to the second. The extra character is for the NUL.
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

// Gives a message's result from a dialog procedure. Its return value only says that the message
// was handled; the result itself is read from DWLP_MSGRESULT. Answer(dialog, 1) to WM_ERASEBKGND
// therefore says that the background is done. The WM_CTLCOLOR messages are an exception: their
// brush is returned directly.
INT_PTR Answer(HWND dialog, LRESULT result) {
    ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

// Turns a control's notification into one call on the input. That call comes last in every branch:
// the program may destroy the dialog in it, and the record with it, so nothing here may use the
// record afterwards.
void ReportCommand(DialogRecord& record, HWND control, UINT code) {
    // Notification codes overlap between classes (CBN_SELCHANGE is BN_PAINT's number): the
    // control's class says which it is.
    NativeInput& input = *record.input;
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
            // The index is reported and not the text, because the edit field does not show the new
            // choice yet when CBN_SELCHANGE arrives. CB_ERR means that nothing is selected.
            const LRESULT index = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                input.itemChosen(control, static_cast<int>(index));
            }
        }
    }
}

HBRUSH BrushFor(DialogRecord& record, std::uint32_t colour) {
    auto& brush = record.brushes[colour];
    if (!brush) {
        brush.reset(::CreateSolidBrush(colour));
    }
    return brush.get();
}

// Answers a WM_CTLCOLOR message from the colours stored by SetNativeColours. An entry whose brush
// is false counts as no entry, whatever its other colours say.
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

// Shows the painted surface. False before the first PaintNative, and then BeginPaint has not been
// called, so the system can still handle WM_PAINT itself.
bool PaintFromStore(HWND dialog, DialogRecord& record) {
    if (!record.store) {
        return false;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(dialog, &paint);
    HDC memory = ::CreateCompatibleDC(dc);
    // A bitmap can be selected into one device context at a time, so the store is taken out again
    // below; otherwise PaintNative could not select it for the next drawing.
    HGDIOBJ old = ::SelectObject(memory, record.store.get());
    ::BitBlt(dc, 0, 0, record.storeWidth, record.storeHeight, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::EndPaint(dialog, &paint);
    return true;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The first message that gets a record. The system sends some earlier ones while it
        // creates the window; they find none and take the default path below. lParam is the
        // NativeInput pointer that CreateNativeDialog passed on.
        auto record = std::make_unique<DialogRecord>();
        record->input = reinterpret_cast<NativeInput*>(lParam);
        Records()[dialog] = std::move(record);
        return FALSE; // the layer sets the focus
    }
    DialogRecord* record = RecordOf(dialog);
    if (record == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        // Commands without a control (the dialog manager's IDOK and IDCANCEL) are the
        // layer's to make: Enter and Escape reach it as keys.
        if (g_rendering == 0 && lParam != 0) {
            ReportCommand(*record, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        }
        return TRUE;
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of its own commands for itself, so they are masked off
        // before comparing: 0xF063 becomes 0xF060, SC_CLOSE. Identifiers below 0xF000 are the
        // entries added by SetNativeSystemMenu and are reported unmasked, so two that differ only
        // in those bits stay distinct.
        const UINT command = static_cast<UINT>(wParam & 0xFFF0u);
        if (wParam < 0xF000u) {
            record->input->systemCommand(dialog, static_cast<unsigned>(wParam));
            return Answer(dialog, 0);
        }
        if (command == SC_CLOSE || command == SC_MINIMIZE || command == SC_RESTORE) {
            if (g_rendering == 0) {
                record->input->systemCommand(dialog, command);
            }
            // Answered as handled even when not reported, so the system does not close, minimize
            // or restore the window itself; the window changes when the program calls the setters.
            return Answer(dialog, 0);
        }
        return FALSE; // moving, the menu's own keyboard: the system's
    }
    case WM_CLOSE:
        return TRUE; // the dialog decides, from SC_CLOSE
    // While a menu is open or the frame is dragged the system runs a message loop of its own, and
    // the program's pump does not get control back until it ends. The input is told at both ends;
    // FALSE lets the system go on with the loop.
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        record->input->nativeLoopEntered();
        return FALSE;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        record->input->nativeLoopLeft();
        return FALSE;
    // With a store, WM_PAINT covers the client area by itself, and erasing first would only
    // flicker.
    case WM_ERASEBKGND:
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
    // The last message a window gets. Its controls are already destroyed, so the icons, bitmaps
    // and brushes freed with the record are no longer in use by them.
    case WM_NCDESTROY:
        Records().erase(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

// Keeps the store as large as the client area; a larger store keeps what was painted and shows
// the dialog colour elsewhere.
void EnsureStore(HWND dialog, DialogRecord& record) {
    RECT client;
    ::GetClientRect(dialog, &client);
    // At least 1 x 1, because a minimized dialog has an empty client area and a bitmap needs a
    // size.
    const int width = std::max(1, static_cast<int>(client.right));
    const int height = std::max(1, static_cast<int>(client.bottom));
    if (record.store && record.storeWidth == width && record.storeHeight == height) {
        return;
    }
    HDC screen = ::GetDC(nullptr);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would be monochrome too.
    UniqueBitmap store(::CreateCompatibleBitmap(screen, width, height));
    ::ReleaseDC(nullptr, screen);
    HDC memory = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(memory, store.get());
    const RECT all{0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    // Copies the old picture to the top left corner. Growing from 300 x 200 to 400 x 200 keeps the
    // 300 columns and leaves the last 100 in the dialog colour; when shrinking, what lies outside
    // the new size is cut off.
    if (record.store) {
        HDC previous = ::CreateCompatibleDC(nullptr);
        HGDIOBJ oldPrevious = ::SelectObject(previous, record.store.get());
        ::BitBlt(memory, 0, 0, record.storeWidth, record.storeHeight, previous, 0, 0, SRCCOPY);
        ::SelectObject(previous, oldPrevious);
        ::DeleteDC(previous);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    record.store = std::move(store);
    record.storeWidth = width;
    record.storeHeight = height;
}

// Takes the first match and ends the enumeration by returning FALSE. #32770 is the system's dialog
// class, which the dialogs created here have as well, so the missing record is what tells a
// foreign box from them.
BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    if (::IsWindowVisible(window) && RecordOf(window) == nullptr && ClassOf(window) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

void InitNativeControls() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
}

NativeWindow CreateNativeDialog(const std::vector<std::uint8_t>& templateBytes,
                                NativeInput& input) {
    // The bytes are WORD-aligned as a vector's storage is.
    return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                        reinterpret_cast<LPCDLGTEMPLATEW>(templateBytes.data()),
                                        nullptr, DialogProc, reinterpret_cast<LPARAM>(&input));
}

void NativeBaseUnits(NativeWindow dialog, int& x, int& y) {
    // Dialog units are a quarter of the base width and an eighth of the base height, so a 4 x 8
    // rectangle maps to the base units themselves: with a font of 6 x 13 the result is x = 6, y =
    // 13.
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(Hwnd(dialog), &units);
    x = units.right;
    y = units.bottom;
}

void SetNativeOwner(NativeWindow dialog, NativeWindow owner) {
    ::SetWindowLongPtrW(Hwnd(dialog), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

std::vector<NativeWindow> NativeChildren(NativeWindow dialog) {
    std::vector<NativeWindow> children;
    // Walks the controls from the top of the Z order, where the first one created stands.
    // SetNativeRect leaves the Z order alone, so moving controls does not change this order.
    for (HWND child = ::GetWindow(Hwnd(dialog), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

void DestroyNativeDialog(NativeWindow dialog) {
    Rendering rendering;
    ::DestroyWindow(Hwnd(dialog));
}

void NativeFrameInsets(unsigned style, unsigned exStyle, int& left, int& top, int& right,
                       int& bottom) {
    // The dialog manager gives modal-frame dialogs the modal frame's extended style.
    if ((style & DS_MODALFRAME) != 0) {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    // An empty client rectangle grows to the frame alone, with left and top going negative: {-3,
    // -22, 3, 3} gives insets 3, 22, 3 and 3. The top includes the caption; a menu bar is not
    // counted.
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

void SetNativeText(NativeWindow window, std::string_view text) {
    Rendering rendering;
    ::SetWindowTextW(Hwnd(window), WidenUtf8(text).c_str());
}

std::string NativeText(NativeWindow window) {
    return TextOf(Hwnd(window));
}

void SetNativeEnabled(NativeWindow window, bool enabled) {
    Rendering rendering;
    ::EnableWindow(Hwnd(window), enabled ? TRUE : FALSE);
}

void SetNativeVisible(NativeWindow window, bool visible) {
    Rendering rendering;
    const HWND hwnd = Hwnd(window);
    // A dialog (owned or not) comes up active, so that the keyboard is its own.
    const bool topLevel = (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0;
    if (visible && topLevel) {
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        ::SetForegroundWindow(hwnd);
        return;
    }
    ::ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void SetNativeRect(NativeWindow window, int left, int top, int right, int bottom) {
    Rendering rendering;
    ::SetWindowPos(Hwnd(window), nullptr, left, top, right - left, bottom - top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetNativeIconic(NativeWindow dialog, bool iconic) {
    Rendering rendering;
    // Called only on a real change: SW_RESTORE also shows and activates a window, so repeating it
    // on a dialog that is not minimized would bring up a hidden one.
    if ((::IsIconic(Hwnd(dialog)) != FALSE) != iconic) {
        ::ShowWindow(Hwnd(dialog), iconic ? SW_MINIMIZE : SW_RESTORE);
    }
}

void SetNativeFocus(NativeWindow control) {
    Rendering rendering;
    const HWND hwnd = Hwnd(control);
    const HWND focus = ::GetFocus();
    // A combo box's focus is in its edit field.
    if (focus != hwnd && (focus == nullptr || ::GetParent(focus) != hwnd)) {
        ::SetFocus(hwnd);
    }
}

void SetNativeCheck(NativeWindow button, int check) {
    Rendering rendering;
    if (::SendMessageW(Hwnd(button), BM_GETCHECK, 0, 0) != check) {
        ::SendMessageW(Hwnd(button), BM_SETCHECK, static_cast<WPARAM>(check), 0);
    }
}

void SetNativeComboItems(NativeWindow combo, const std::vector<std::string>& items) {
    Rendering rendering;
    const HWND hwnd = Hwnd(combo);
    // Reads back what the list holds and compares it in order. An unchanged list is left alone,
    // which keeps its selection, its edit text and an open drop-down; a changed one is refilled
    // and has no selection, so SetNativeComboSelection has to come after this.
    std::vector<std::string> shown;
    const LRESULT count = ::SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // The announced length leaves out the NUL, hence one more. CB_ERR is negative and is taken
        // as an empty text.
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        shown.push_back(NarrowToUtf8(text));
    }
    if (shown == items) {
        return;
    }
    // Emptying the list empties the edit field too: the caller draws the text again.
    ::SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        ::SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenUtf8(item).c_str()));
    }
}

void SetNativeComboSelection(NativeWindow combo, int index) {
    Rendering rendering;
    // Index -1 stands for no selection: CB_GETCURSEL gives CB_ERR, also -1, when there is none,
    // and CB_SETCURSEL with -1 clears the selection.
    if (::SendMessageW(Hwnd(combo), CB_GETCURSEL, 0, 0) != index) {
        ::SendMessageW(Hwnd(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void SetNativeProgress(NativeWindow bar, int low, int high, int pos, std::uint32_t colour) {
    Rendering rendering;
    const HWND hwnd = Hwnd(bar);
    ::SendMessageW(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
    ::SendMessageW(hwnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    // The manifest names no common controls 6, so the bar is drawn without visual styles and
    // takes the colour it is told.
    const bool wanted = colour != kDefaultColour;
    ::SendMessageW(hwnd, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(wanted ? colour : CLR_DEFAULT));
}

void SetNativeWindowIcons(NativeWindow dialog, const Picture& big, const Picture& small) {
    DialogRecord* record = RecordOf(Hwnd(dialog));
    if (record == nullptr) {
        return;
    }
    // The new icons are made and handed to the window before the old ones are released by the
    // moves below. In the other order the window would hold destroyed handles for a moment.
    UniqueIcon bigIcon(MakeNativeIcon(big));
    UniqueIcon smallIcon(MakeNativeIcon(small));
    ::SendMessageW(Hwnd(dialog), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    ::SendMessageW(Hwnd(dialog), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
    // The window no longer uses the old ones.
    record->bigIcon = std::move(bigIcon);
    record->smallIcon = std::move(smallIcon);
}

void SetNativeStaticPicture(NativeWindow control, const Picture& picture, bool icon) {
    const HWND hwnd = Hwnd(control);
    DialogRecord* record = RecordOfChild(hwnd);
    if (record == nullptr) {
        return;
    }
    if (icon) {
        // As with the window icons, the control gets the new image first, and the assignment then
        // frees the one it showed before.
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
    // The call with TRUE only resets the menu; this one gives the copy that may be changed.
    // Starting from the reset menu keeps repeated calls from adding the entries twice. Null when
    // the window has no system menu.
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

void SetNativeColours(NativeWindow window, const NativeColours& colours) {
    const HWND hwnd = Hwnd(window);
    // A dialog has a record of its own; for a control it is the parent's. AnswerColours looks the
    // colours up in that same record.
    DialogRecord* record = RecordOf(hwnd);
    if (record == nullptr) {
        record = RecordOfChild(hwnd);
    }
    if (record == nullptr) {
        return;
    }
    const auto previous = record->colours.find(hwnd);
    const bool changed = previous == record->colours.end() ||
                         previous->second.brush != colours.brush ||
                         previous->second.brushColour != colours.brushColour ||
                         previous->second.textColour != colours.textColour;
    record->colours[hwnd] = colours;
    // Repainted only on a change, so setting the same colours again costs no redraw.
    if (changed) {
        ::InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void PaintNative(NativeWindow dialog, std::span<const NativePaintOp> ops) {
    const HWND hwnd = Hwnd(dialog);
    DialogRecord* record = RecordOf(hwnd);
    if (record == nullptr) {
        return;
    }
    EnsureStore(hwnd, *record);
    HDC memory = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(memory, record->store.get());
    // In order, so a later operation covers an earlier one. Right and bottom are exclusive: a fill
    // from 0 to 10 colours pixels 0 to 9. Pictures are read during the call and not kept.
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

bool TakeDialogInput(const void* nativeMsg) {
    const MSG& msg = *static_cast<const MSG*>(nativeMsg);
    // A message posted to the thread and not to a window belongs to no dialog.
    if (msg.hwnd == nullptr) {
        return false;
    }
    // Keys go to the control with the focus, or to the edit field inside a combo box, so the
    // dialog is looked up from the top-level window. A message for any other window finds no
    // record and is left to the caller.
    const HWND dialog = ::GetAncestor(msg.hwnd, GA_ROOT);
    DialogRecord* record = RecordOf(dialog);
    if (record == nullptr) {
        return false;
    }
    const bool enterOrEscape =
        msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
    // The high bit of GetKeyState is set while the key is down. With Alt held the key is not
    // reported as Enter or Escape and goes on to the dialog manager.
    if (enterOrEscape && !DropDownOpen(dialog) && (::GetKeyState(VK_MENU) & 0x8000) == 0) {
        record->input->keyPressed(dialog, static_cast<unsigned>(msg.wParam));
        return true;
    }
    if ((msg.message == WM_CHAR) && (msg.wParam == L'\r' || msg.wParam == 0x1B) &&
        !DropDownOpen(dialog)) {
        return true; // the key went to the layer already
    }
    // When this returns TRUE the dialog manager has already translated and dispatched the message;
    // the caller doing so again would deliver it twice.
    return ::IsDialogMessageW(dialog, const_cast<MSG*>(&msg)) != FALSE;
}

NativeWindow FindOpenNativeBox() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Sends the same WM_COMMAND as a click: the button's identifier in the low word, BN_CLICKED in the
// high word and the button's handle. It is posted, so the call returns at once and the box handles
// it in its own modal loop.
void PressNativeBoxButton(NativeWindow box, int button) {
    const HWND hwnd = Hwnd(box);
    ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, button)));
}

} // namespace platform::ui::win32
