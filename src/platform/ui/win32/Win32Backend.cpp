#include "platform/ui/win32/Win32Backend.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/win32/BoxCalls.h"
#include "platform/ui/win32/DialogTemplateBytes.h"
#include "platform/ui/win32/NativeDialogs.h"

namespace platform::ui::win32 {

namespace {

// Milliseconds from now until `when`, rounded up (a timer must not fire before its deadline).
long long MillisecondsUntil(TimePoint when, TimePoint now) {
    // With 2.3 ms left this gives 3. A deadline 5 ms in the past gives -5, which max lifts to 0,
    // so callers do not see a negative wait.
    return std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

// An empty Picture stands both for no installed source and for resource id 0, so callers can pass
// an unset id without checking it first.
Picture IconPicture(int resourceId, int size) {
    const PictureSource* source = InstalledPictureSource();
    return source != nullptr && resourceId != 0 ? source->icon(resourceId, size) : Picture{};
}

Picture BitmapPicture(int resourceId) {
    const PictureSource* source = InstalledPictureSource();
    return source != nullptr && resourceId != 0 ? source->bitmap(resourceId) : Picture{};
}

bool IsPicture(const WindowState& state) {
    // The static control's type is a number held in the low style bits, not a set of flags, so it
    // is masked out and compared for equality.
    const unsigned type = state.style & SS_TYPEMASK;
    return state.cls == WindowClass::Static && (type == SS_BITMAP || type == SS_ICON);
}

NativeColours ToNative(const ControlColors& colours) {
    NativeColours native;
    // The brush colour is copied even when there is no brush; this flag tells whether it counts.
    native.brush = static_cast<bool>(colours.brush);
    native.brushColour = colours.brush.color();
    native.textColour = colours.textColor;
    native.bkColour = colours.bkColor;
    native.transparent = colours.bkMode == TRANSPARENT;
    return native;
}

} // namespace

Win32Backend::Win32Backend()
    : queue_(MessageQueue::current()), native_(*this), pump_(*this, native_) {}

Win32Backend::~Win32Backend() {
    if (pending_ != nullptr) {
        native_.destroy(pending_);
    }
    for (const auto& [handle, dialog] : dialogs_) {
        native_.destroy(dialog.native);
    }
}

// Null covers an empty or unknown handle as well as a window already destroyed; applyColours
// relies on this to notice a control that went away.
NativeWindow Win32Backend::nativeWindow(WindowHandle handle) const {
    if (const auto dialog = dialogs_.find(handle); dialog != dialogs_.end()) {
        return dialog->second.native;
    }
    const auto control = controls_.find(handle);
    return control != controls_.end() ? control->second.native : nullptr;
}

WindowHandle Win32Backend::handleOf(NativeWindow native) const {
    const auto found = handles_.find(native);
    return found != handles_.end() ? found->second : WindowHandle();
}

// The outputs are written only on success. A dialog's native window fails here too, since its
// handle is not in controls_, and an unknown native window gives an empty handle that misses as
// well.
bool Win32Backend::controlAddress(NativeWindow native, WindowHandle& dialog, int& id) const {
    const WindowHandle handle = handleOf(native);
    const auto control = controls_.find(handle);
    const WindowState* state = FindWindowState(handle);
    if (control == controls_.end() || state == nullptr) {
        return false;
    }
    dialog = control->second.dialog;
    id = state->id;
    return true;
}

// Queue service.

void Win32Backend::queueNotified(MessageQueue& queue) {
    // Other threads' queues have no windows here; their waits sleep on the queue's signal.
    if (&queue == queue_.get()) {
        pump_.notify();
    }
}

void Win32Backend::waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) {
    if (&queue != queue_.get()) {
        queue.signal().waitUntil(deadline);
        return;
    }
    // Without a deadline this stays empty, which is distinct from 0, the value for a deadline
    // already due.
    std::optional<long long> timeout;
    if (deadline) {
        timeout = MillisecondsUntil(*deadline, now());
    }
    pump_.wait(timeout);
}

void Win32Backend::servePendingEvents(MessageQueue& queue) {
    if (&queue == queue_.get()) {
        pump_.dispatchPending();
    }
}

void Win32Backend::serveQueue() {
    // The predicate turns true once PeekMessage finds nothing. PM_NOREMOVE leaves a found message
    // in the queue, so the check itself does not swallow it.
    RunModalLoop([] {
        Msg msg;
        return !PeekMessage(msg, PM_NOREMOVE);
    });
    // This comes after the loop because the messages just handled may have set or stopped timers,
    // which changes the next deadline.
    armDeadline();
}

void Win32Backend::armDeadline() {
    const std::optional<TimePoint> next = queue_->nextTimerDeadline();
    // The pump is told even when no timer is running, with an empty value, so that it hears of
    // timers that have gone as well as new ones.
    pump_.armDeadline(next ? std::optional<long long>(MillisecondsUntil(*next, now()))
                           : std::nullopt);
}

void Win32Backend::nativeLoopEntered() {
    pump_.enterNative();
    // What is queued already, and the timers, go on from the system's loop.
    pump_.notify();
}

void Win32Backend::nativeLoopLeft() {
    pump_.leaveNative();
}

// Windows.

BaseUnits Win32Backend::dialogBaseUnits(const DialogTemplate& dialog) {
    // The native dialog is made now, so that the layer lays its controls out with the units
    // the system measured for the template's font: both place them alike.
    if (pending_ != nullptr) {
        native_.destroy(pending_);
    }
    // A face the system lacks is drawn in whatever family the system matches to it (wine has
    // no Segoe UI Symbol and matches DejaVu Sans, whose labels overflow the template's
    // controls): the system's own dialog face at the template's size is what such a layout was
    // made with, as the wx back end falls back to the desktop's.
    DialogTemplate shown = dialog;
    if (!NativeFontInstalled(dialog.font.name)) {
        shown.font.name = "MS Shell Dlg";
    }
    pending_ = native_.create(BuildDialogTemplateBytes(shown));
    if (pending_ == nullptr) {
        return BaseUnits{};
    }
    BaseUnits units;
    NativeBaseUnits(pending_, units.x, units.y);
    return units;
}

FrameInsets Win32Backend::frameInsets(unsigned style, unsigned exStyle) {
    FrameInsets insets;
    NativeFrameInsets(style, exStyle, insets.left, insets.top, insets.right, insets.bottom);
    return insets;
}

int Win32Backend::systemMetric(int index) {
    return NativeSystemMetric(index);
}

// A dialog has to arrive before its controls, because createControl finds the native child through
// the parent's entry in dialogs_.
void Win32Backend::windowCreated(const WindowState& window) {
    if (window.cls == WindowClass::Dialog) {
        createDialog(window);
    } else {
        createControl(window);
    }
}

void Win32Backend::createDialog(const WindowState& state) {
    NativeWindow native = std::exchange(pending_, nullptr);
    if (native == nullptr) {
        return;
    }
    if (const NativeWindow owner = nativeWindow(state.owner)) {
        SetNativeOwner(native, owner);
    }
    DialogEntry& entry = dialogs_[state.handle];
    entry = DialogEntry{native, NativeChildren(native), 0, {}, {}, 0, 0};
    NativeBaseUnits(native, entry.units.x, entry.units.y);
    NativeBaseUnitsAt96Dpi(native, entry.reference.x, entry.reference.y);
    handles_[native] = state.handle;
    native_.setText(native, state.text);
    // The layer sized it from the template, in the units measured at the screen's DPI.
    native_.setRect(native, state.rect.left, state.rect.top, state.rect.right, state.rect.bottom);
    entry.shownWidth = state.rect.Width();
    entry.shownHeight = state.rect.Height();
    renderIcons(state);
    renderSystemMenu(state);
    native_.setEnabled(native, state.enabled);
    if (state.visible) {
        native_.setVisible(native, true);
    }
}

void Win32Backend::createControl(const WindowState& state) {
    const auto dialog = dialogs_.find(state.parent);
    if (dialog == dialogs_.end() || dialog->second.nextChild >= dialog->second.children.size()) {
        return;
    }
    // The layer creates a template's controls in its order, as the system did.
    DialogEntry& entry = dialog->second;
    const NativeWindow native = entry.children[entry.nextChild++];
    ControlEntry& control = controls_[state.handle];
    control = ControlEntry{native, state.parent, IsPicture(state), std::nullopt};
    handles_[native] = state.handle;
    const Rect& r = state.rect;
    native_.setRect(native, r.left, r.top, r.right, r.bottom);
    if (control.picture) {
        // Pictures show at their own size, from the control's top left corner.
        const bool icon = (state.style & SS_TYPEMASK) == SS_ICON;
        const int size = NativeSystemMetric(SM_CXICON);
        native_.setStaticPicture(
            native, icon ? IconPicture(state.imageId, size) : BitmapPicture(state.imageId), icon);
    } else {
        renderText(state, control);
    }
    renderControlData(state, control);
    native_.setEnabled(native, state.enabled);
    native_.setVisible(native, state.visible);
}

// A window without a native counterpart misses both lookups, so its changes are dropped.
void Win32Backend::windowChanged(const WindowState& window, WindowChange change) {
    if (dialogs_.contains(window.handle)) {
        renderDialog(window, change);
        return;
    }
    if (const auto control = controls_.find(window.handle); control != controls_.end()) {
        renderControl(window, control->second, change);
    }
}

// A size the program sets in pixels was chosen for its dialog font at 96 DPI, the only DPI the
// original program knew, while the controls stand where the font's dialog units put them at
// the screen's DPI. So the client area is carried over in dialog units, from the font's units
// at 96 DPI to its units on the screen (at 96 DPI the same, and the size is kept as set), and
// the layer is told the size the screen shows. A size the native dialog already has is kept.
void Win32Backend::placeDialog(const WindowState& state, DialogEntry& entry) {
    const Rect& r = state.rect;
    int width = r.Width();
    int height = r.Height();
    const bool shown = width == entry.shownWidth && height == entry.shownHeight;
    if (!shown && entry.units != entry.reference) {
        const FrameInsets& f = state.frame;
        const int frameWidth = f.left + f.right;
        const int frameHeight = f.top + f.bottom;
        width = MulDiv(width - frameWidth, entry.units.x, entry.reference.x) + frameWidth;
        height = MulDiv(height - frameHeight, entry.units.y, entry.reference.y) + frameHeight;
    }
    native_.setRect(entry.native, r.left, r.top, r.left + width, r.top + height);
    entry.shownWidth = width;
    entry.shownHeight = height;
    if (width != r.Width() || height != r.Height()) {
        input::Resized(state.handle, width, height);
    }
}

void Win32Backend::renderDialog(const WindowState& state, WindowChange change) {
    DialogEntry& entry = dialogs_.at(state.handle);
    const NativeWindow native = entry.native;
    switch (change) {
    case WindowChange::Text:
        native_.setText(native, state.text);
        break;
    case WindowChange::Enabled:
        native_.setEnabled(native, state.enabled);
        break;
    case WindowChange::Visible:
        native_.setVisible(native, state.visible);
        break;
    case WindowChange::Geometry:
        placeDialog(state, entry);
        break;
    case WindowChange::Iconic:
        native_.setIconic(native, state.iconic);
        break;
    case WindowChange::Icon:
        renderIcons(state);
        break;
    case WindowChange::SystemMenu:
        renderSystemMenu(state);
        break;
    case WindowChange::Focus:
        if (const NativeWindow focus = nativeWindow(state.focus)) {
            native_.setFocus(focus);
        }
        break;
    case WindowChange::Control:
    // The native program sets no tooltips (the window program's remarks are the wx one's).
    case WindowChange::ToolTip:
        break;
    }
}

void Win32Backend::renderControl(const WindowState& state, ControlEntry& control,
                                 WindowChange change) {
    switch (change) {
    case WindowChange::Text:
        if (!control.picture) {
            renderText(state, control);
        }
        break;
    case WindowChange::Enabled:
        native_.setEnabled(control.native, state.enabled);
        // Typing that was on its way when the control stopped taking input was dropped by
        // the layer: show the layer's text again.
        if (control.typed) {
            control.typed.reset();
            renderText(state, control);
        }
        break;
    case WindowChange::Visible:
        native_.setVisible(control.native, state.visible);
        break;
    case WindowChange::Geometry:
        native_.setRect(control.native, state.rect.left, state.rect.top, state.rect.right,
                        state.rect.bottom);
        break;
    case WindowChange::Control:
        renderControlData(state, control);
        break;
    case WindowChange::Iconic:
    case WindowChange::Icon:
    case WindowChange::SystemMenu:
    case WindowChange::Focus:
    // The native program sets no tooltips (the window program's remarks are the wx one's).
    case WindowChange::ToolTip:
        break;
    }
}

void Win32Backend::renderText(const WindowState& state, ControlEntry& control) {
    const bool typable = state.cls == WindowClass::Edit || state.cls == WindowClass::ComboBox;
    if (typable && control.typed) {
        if (control.typed->starts_with(state.text)) {
            // The layer is still applying the typed characters (or has just finished).
            if (*control.typed == state.text) {
                control.typed.reset();
            }
            return;
        }
        control.typed.reset(); // the program set a text of its own
    }
    if (NativeText(control.native) != state.text) {
        native_.setText(control.native, state.text);
    }
}

void Win32Backend::renderControlData(const WindowState& state, ControlEntry& control) {
    if (const auto* button = std::get_if<ButtonData>(&state.data)) {
        native_.setCheck(control.native, button->check);
    } else if (const auto* combo = std::get_if<ComboBoxData>(&state.data)) {
        native_.setComboItems(control.native, combo->items);
        if (!control.typed) {
            native_.setComboSelection(control.native, combo->curSel);
        }
        // Emptying the list or choosing none empties the edit field.
        renderText(state, control);
    } else if (const auto* progress = std::get_if<ProgressData>(&state.data)) {
        native_.setProgress(control.native, progress->low, progress->high, progress->pos,
                            progress->barColor);
    }
}

void Win32Backend::renderIcons(const WindowState& state) {
    const int big = state.bigIcon ? state.bigIcon.resourceId : state.smallIcon.resourceId;
    const int small = state.smallIcon ? state.smallIcon.resourceId : state.bigIcon.resourceId;
    native_.setWindowIcons(dialogs_.at(state.handle).native,
                           IconPicture(big, NativeSystemMetric(SM_CXICON)),
                           IconPicture(small, NativeSystemMetric(SM_CXSMICON)));
}

void Win32Backend::renderSystemMenu(const WindowState& state) {
    if (!state.systemMenu) {
        return;
    }
    // The system draws its own entries (restore, move, close...); the program's follow, each
    // with the separator the program put before it.
    std::vector<NativeMenuEntry> entries;
    // A separator is held back until one of the program's entries follows it. Separator, 0x10,
    // separator, separator, 0x20 comes out as separator, 0x10, separator, 0x20; a separator
    // followed by a system command, or by nothing, is dropped.
    bool separatorDue = false;
    for (const MenuItem& item : state.systemMenu->items()) {
        if ((item.flags & MF_SEPARATOR) != 0) {
            separatorDue = true;
            continue;
        }
        if (item.id >= SC_SIZE) { // the system's commands start there
            separatorDue = false;
            continue;
        }
        if (separatorDue) {
            entries.push_back(NativeMenuEntry{true, false, 0, {}});
            separatorDue = false;
        }
        entries.push_back(
            NativeMenuEntry{false, (item.flags & MF_GRAYED) != 0, item.id, item.text});
    }
    SetNativeSystemMenu(dialogs_.at(state.handle).native, entries);
}

void Win32Backend::windowDestroyed(const WindowState& window) {
    if (const auto control = controls_.find(window.handle); control != controls_.end()) {
        // The native control goes with its dialog.
        handles_.erase(control->second.native);
        controls_.erase(control);
        return;
    }
    if (const auto dialog = dialogs_.find(window.handle); dialog != dialogs_.end()) {
        const NativeWindow native = dialog->second.native;
        for (const NativeWindow child : dialog->second.children) {
            handles_.erase(child);
        }
        handles_.erase(native);
        dialogs_.erase(dialog);
        std::erase_if(controls_,
                      [&](const auto& entry) { return entry.second.dialog == window.handle; });
        native_.destroy(native);
    }
}

void Win32Backend::painted(const WindowState& window, std::span<const DrawOp> ops) {
    const auto dialog = dialogs_.find(window.handle);
    if (dialog == dialogs_.end()) {
        return;
    }
    std::vector<Picture> pictures;
    pictures.reserve(ops.size());
    std::vector<NativePaintOp> native;
    for (const DrawOp& op : ops) {
        NativePaintOp out;
        out.left = op.rect.left;
        out.top = op.rect.top;
        out.right = op.rect.right;
        out.bottom = op.rect.bottom;
        out.colour = op.color;
        if (op.kind == DrawOp::Kind::DrawIcon) {
            out.icon = true;
            pictures.push_back(IconPicture(op.icon.resourceId, NativeSystemMetric(SM_CXICON)));
            out.picture = &pictures.back();
        }
        native.push_back(out);
    }
    native_.paint(dialog->second.native, native);
    applyColours(window);
}

void Win32Backend::applyColours(const WindowState& dialog) {
    // The dialog is asked for its controls' colours whenever it paints, as the system asks
    // while drawing each control; the native procedure answers with what it said.
    const WindowHandle handle = dialog.handle;
    const std::vector<WindowHandle> children = dialog.children;
    const ControlColors own = QueryControlColors(handle);
    if (const NativeWindow native = nativeWindow(handle)) {
        native_.setColours(native, ToNative(own));
    }
    for (const WindowHandle child : children) {
        if (nativeWindow(child) == nullptr) {
            continue;
        }
        const ControlColors colours = QueryControlColors(child);
        // The answer may have destroyed the control.
        if (const NativeWindow native = nativeWindow(child)) {
            native_.setColours(native, ToNative(colours));
        }
    }
}

// Boxes.

bool Win32Backend::shows(Capability capability) const {
    switch (capability) {
    case Capability::DropDownLists:
        return true;
    }
    return false;
}

int Win32Backend::showMessageBox(const MessageBoxRequest& request) {
    messageBoxes_.push_back(MessageBoxRecord::Of(request));
    const std::size_t index = messageBoxes_.size() - 1;
    std::function<bool()> poll;
    if (messageBoxScript_) {
        poll = [this, index] {
            const MessageBoxRecord record = messageBoxes_[index];
            const NativeWindow box = native_.findOpenBox();
            if (box == nullptr) {
                return false;
            }
            const int button = messageBoxScript_(record);
            if (button == kBoxStaysOpen) {
                return false;
            }
            PressNativeBoxButton(box, button);
            return true;
        };
    }
    int result = 0;
    const NativeWindow owner = nativeWindow(request.owner);
    pump_.runNativeModal(
        [&] { result = ShowBox(owner, request.text, request.caption, request.type); }, poll);
    // OK is the only button the program asks for; a box that could not show counts as it.
    result = result != 0 ? result : IDOK;
    messageBoxes_[index].result = result;
    return result;
}

std::optional<std::string> Win32Backend::showFileDialog(const FileDialogRequest& request) {
    const FileDialogRecord record = FileDialogRecord::Of(request);
    fileDialogs_.push_back(record);
    const std::size_t index = fileDialogs_.size() - 1;
    FileBoxRequest native;
    native.open = request.open;
    native.defaultExtension = record.defaultExtension;
    native.initialFileName = record.initialFileName;
    for (const FileFilter& filter : request.filters) {
        native.filters.emplace_back(filter.description, filter.pattern);
    }
    native.filterIndex = request.filterIndex;
    native.flags = request.flags;
    std::function<bool()> poll;
    if (fileDialogScript_) {
        poll = [this, record] {
            const NativeWindow box = native_.findOpenBox();
            if (box == nullptr) {
                return false;
            }
            const FileDialogAction action = fileDialogScript_(record);
            switch (action.kind) {
            case FileDialogAction::Kind::Wait:
                return false;
            case FileDialogAction::Kind::Cancel:
                PressNativeBoxButton(box, IDCANCEL);
                return true;
            case FileDialogAction::Kind::Choose:
                ChooseInFileBox(box, action.path);
                return true;
            }
            return false;
        };
    }
    std::optional<std::string> chosen;
    const NativeWindow owner = nativeWindow(request.owner);
    pump_.runNativeModal([&] { chosen = ShowFileBox(owner, native); }, poll);
    fileDialogs_[index].answer = chosen;
    return chosen;
}

// Native input: each becomes the messages the layer's user actions post.

void Win32Backend::clicked(NativeWindow control) {
    WindowHandle dialog;
    int id = 0;
    // A click from a native window with no live control behind it is dropped.
    if (controlAddress(control, dialog, id)) {
        input::Click(dialog, id);
    }
}

void Win32Backend::textTyped(NativeWindow control, std::string text) {
    WindowHandle dialog;
    int id = 0;
    if (!controlAddress(control, dialog, id)) {
        return;
    }
    // Recorded before TypeText, so that renderText can recognise the partial states that follow.
    // controlAddress has just found this entry, so at() does not throw.
    controls_.at(handleOf(control)).typed = text;
    input::TypeText(dialog, id, text);
}

void Win32Backend::itemChosen(NativeWindow control, int index) {
    WindowHandle dialog;
    int id = 0;
    if (!controlAddress(control, dialog, id)) {
        return;
    }
    // The chosen item replaces whatever was being typed. If typed stayed set, renderControlData
    // would skip the selection.
    controls_.at(handleOf(control)).typed.reset();
    input::SelectItem(dialog, id, index);
}

void Win32Backend::focusMoved(NativeWindow control) {
    // The dialog's idea of the focused control follows the keyboard, in queue order, so that
    // Enter goes to the push button the user tabbed to.
    const WindowHandle handle = handleOf(control);
    if (const WindowState* state = FindWindowState(handle); state != nullptr && state->queue) {
        // The call captures the handle and not the state pointer, since the window may be gone by
        // the time the queue reaches it.
        state->queue->postCall([handle] { Window(handle).SetFocus(); });
    }
}

void Win32Backend::keyPressed(NativeWindow dialog, unsigned virtualKey) {
    if (const WindowHandle handle = handleOf(dialog)) {
        input::PressKey(handle, virtualKey);
    }
}

void Win32Backend::systemCommand(NativeWindow dialog, unsigned command) {
    const WindowHandle handle = handleOf(dialog);
    if (!handle) {
        return;
    }
    switch (command) {
    case SC_CLOSE:
        input::Close(handle);
        return;
    case SC_MINIMIZE:
        input::Minimise(handle);
        return;
    case SC_RESTORE:
        input::Restore(handle);
        return;
    default:
        // Other commands, among them the ids of the entries renderSystemMenu added, are passed on
        // by number.
        input::ChooseSystemMenuItem(handle, command);
        return;
    }
}

} // namespace platform::ui::win32
