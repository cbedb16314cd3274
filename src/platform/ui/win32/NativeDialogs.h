#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/Pictures.h"
#include "platform/ui/win32/NativeInput.h"

// The native dialogs of the Win32 back end: created from template bytes, drawn as the layer's
// state says, their input reported to a NativeInput. Plain types only (see NativeInput.h).
// UI thread only; colours are 0x00BBGGRR.
namespace platform::ui::win32 {

// Registers the common controls the templates use (the progress bar). Once per process.
void InitNativeControls();

// The dialog's base units (MapDialogRect of 4 x 8 units).
void NativeBaseUnits(NativeWindow dialog, int& x, int& y);
// The base units the dialog's font has at 96 DPI; at 96 DPI the dialog's own.
void NativeBaseUnitsAt96Dpi(NativeWindow dialog, int& x, int& y);
void SetNativeOwner(NativeWindow dialog, NativeWindow owner);
// The dialog's controls in creation (template) order.
std::vector<NativeWindow> NativeChildren(NativeWindow dialog);

// Frame thickness of a top-level window with these styles.
void NativeFrameInsets(unsigned style, unsigned exStyle, int& left, int& top, int& right,
                       int& bottom);
int NativeSystemMetric(int index);
std::string NativeText(NativeWindow window);
// The system has a font family of this name (not only a substitute for it).
bool NativeFontInstalled(std::string_view face);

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

struct NativePaintOp {
    bool icon = false; // false: fill the rectangle
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::uint32_t colour = 0;
    const Picture* picture = nullptr; // icon: drawn at (left, top)
};

// Presses a button of a box that is none of ours (IDOK, IDCANCEL).
void PressNativeBoxButton(NativeWindow box, int button);

// The back end's dialogs: what it keeps for each besides the system's own state (the painted
// store, icons, pictures, colours and their brushes), and whether a change under way is its
// own rendering. One belongs to the back end object.
class NativeDialogs {
public:
    explicit NativeDialogs(NativeInput& input);
    ~NativeDialogs();
    NativeDialogs(const NativeDialogs&) = delete;
    NativeDialogs& operator=(const NativeDialogs&) = delete;

    // Creates a dialog, hidden, from template bytes (BuildDialogTemplateBytes) with no owner
    // yet. nullptr when the system refused the template.
    NativeWindow create(const std::vector<std::uint8_t>& templateBytes);
    void destroy(NativeWindow dialog);

    // Rendering. Each marks its own calls so that what they make the controls report is not
    // taken for input.
    void setText(NativeWindow window, std::string_view text);
    void setEnabled(NativeWindow window, bool enabled);
    void setVisible(NativeWindow window, bool visible);
    // Outer rectangle: on the screen for a dialog, in the dialog's client area for a control.
    void setRect(NativeWindow window, int left, int top, int right, int bottom);
    void setIconic(NativeWindow dialog, bool iconic);
    void setFocus(NativeWindow control);
    void setCheck(NativeWindow button, int check);
    // Only what differs is changed (the items, the selection).
    void setComboItems(NativeWindow combo, const std::vector<std::string>& items);
    void setComboSelection(NativeWindow combo, int index);
    // colour: CLR_DEFAULT (0xFF000000) for the theme's own.
    void setProgress(NativeWindow bar, int low, int high, int pos, std::uint32_t colour);
    void setWindowIcons(NativeWindow dialog, const Picture& big, const Picture& small);
    // SS_BITMAP / SS_ICON statics.
    void setStaticPicture(NativeWindow control, const Picture& picture, bool icon);
    void setColours(NativeWindow window, const NativeColours& colours);
    // Draws into the dialog's backing store, shown from WM_PAINT.
    void paint(NativeWindow dialog, std::span<const NativePaintOp> ops);

    // The pump's keyboard step for a message taken from the thread's native queue (a MSG):
    // Enter and Escape in one of our dialogs become keyPressed (unless a drop-down list is
    // open, which takes them), and the dialog manager does Tab and mnemonics. True when it
    // took the message; otherwise the caller translates and dispatches it.
    bool takeInput(const void* msg);

    // Whether the dialog is one of these.
    bool owns(NativeWindow dialog) const;

    // A box or common dialog of this thread that is none of ours (a message box, the file
    // dialog); nullptr when none is open.
    NativeWindow findOpenBox() const;

    struct Record;

private:
    friend class DialogProcedure;
    Record* recordOf(NativeWindow dialog) const;
    Record* recordOfChild(NativeWindow control) const;

    NativeInput& input_;
    std::unordered_map<NativeWindow, std::unique_ptr<Record>> records_;
    // Above 0 while the back end itself changes a control.
    int rendering_ = 0;
};

} // namespace platform::ui::win32
