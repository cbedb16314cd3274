#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Pictures.h"
#include "platform/ui/win32/NativeInput.h"

// The native dialogs of the Win32 back end: created from template bytes, drawn as the layer's
// state says, their input reported to a NativeInput. Plain types only (see NativeInput.h).
// UI thread only; colours are 0x00BBGGRR.
namespace platform::ui::win32 {

// Registers the common controls the templates use (the progress bar). Once per process.
void InitNativeControls();

// Creates a dialog, hidden, from template bytes (BuildDialogTemplateBytes) with no owner yet.
// nullptr when the system refused the template.
NativeWindow CreateNativeDialog(const std::vector<std::uint8_t>& templateBytes, NativeInput& input);
// The dialog's base units (MapDialogRect of 4 x 8 units).
void NativeBaseUnits(NativeWindow dialog, int& x, int& y);
void SetNativeOwner(NativeWindow dialog, NativeWindow owner);
// The dialog's controls in creation (template) order.
std::vector<NativeWindow> NativeChildren(NativeWindow dialog);
void DestroyNativeDialog(NativeWindow dialog);

// Frame thickness of a top-level window with these styles.
void NativeFrameInsets(unsigned style, unsigned exStyle, int& left, int& top, int& right,
                       int& bottom);
int NativeSystemMetric(int index);

// Rendering. Each marks its own calls so that what they make the controls report is not
// taken for input.
void SetNativeText(NativeWindow window, std::string_view text);
std::string NativeText(NativeWindow window);
void SetNativeEnabled(NativeWindow window, bool enabled);
void SetNativeVisible(NativeWindow window, bool visible);
// Outer rectangle: on the screen for a dialog, in the dialog's client area for a control.
void SetNativeRect(NativeWindow window, int left, int top, int right, int bottom);
void SetNativeIconic(NativeWindow dialog, bool iconic);
void SetNativeFocus(NativeWindow control);
void SetNativeCheck(NativeWindow button, int check);
// Only what differs is changed (the items, the selection).
void SetNativeComboItems(NativeWindow combo, const std::vector<std::string>& items);
void SetNativeComboSelection(NativeWindow combo, int index);
// colour: CLR_DEFAULT (0xFF000000) for the theme's own.
void SetNativeProgress(NativeWindow bar, int low, int high, int pos, std::uint32_t colour);
void SetNativeWindowIcons(NativeWindow dialog, const Picture& big, const Picture& small);
// SS_BITMAP / SS_ICON statics.
void SetNativeStaticPicture(NativeWindow control, const Picture& picture, bool icon);

struct NativeMenuEntry {
    bool separator = false;
    bool grayed = false;
    unsigned id = 0;
    std::string text;
};
// The program's entries after the system's own (their ids are below 0xF000).
void SetNativeSystemMenu(NativeWindow dialog, const std::vector<NativeMenuEntry>& entries);

// The colours the layer answers for a control (or the dialog's background).
struct NativeColours {
    bool brush = false; // no brush: the system's
    std::uint32_t brushColour = 0;
    std::uint32_t textColour = 0;
    std::uint32_t bkColour = 0xFFFFFF;
    bool transparent = false;
};
void SetNativeColours(NativeWindow window, const NativeColours& colours);

struct NativePaintOp {
    bool icon = false; // false: fill the rectangle
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::uint32_t colour = 0;
    const Picture* picture = nullptr; // icon: drawn at (left, top)
};
// Draws into the dialog's backing store, shown from WM_PAINT.
void PaintNative(NativeWindow dialog, std::span<const NativePaintOp> ops);

// The pump's keyboard step for a message taken from the thread's native queue (a MSG):
// Enter and Escape in one of our dialogs become keyPressed (unless a drop-down list is open,
// which takes them), and the dialog manager does Tab and mnemonics. True when it took the
// message; otherwise the caller translates and dispatches it.
bool TakeDialogInput(const void* msg);

// A box or common dialog of this thread that is none of ours (a message box, the file
// dialog); nullptr when none is open.
NativeWindow FindOpenNativeBox();
// Presses a button of it (IDOK, IDCANCEL).
void PressNativeBoxButton(NativeWindow box, int button);

} // namespace platform::ui::win32
