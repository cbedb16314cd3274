/*
 * Keeps a native window for each dialog and control the layer creates, and answers the layer's
 * questions about fonts, frames and metrics. Dialogs live in one map and controls in another, both
 * keyed by the layer's handle: creation fills them, and changes, painting and destruction look the
 * handle up there. Waiting and event serving go to the pump for its own queue. Message boxes and
 * file dialogs run as nested modal loops in the pump, are recorded as they are asked for, and can
 * be answered by the user, a test script or a dismissal. A dialog's base units must be asked for
 * before its frame is created, because that call also leaves the font the frame takes.
 */
#include "platform/ui/wx/WxBackend.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include "platform/ui/Messages.h"
#include "platform/ui/wx/DialogFont.h"
#include "platform/ui/wx/GtkCalls.h"
#include "platform/ui/wx/MessageBoxDialog.h"
#include "platform/ui/wx/NativeControl.h"
#include "platform/ui/wx/RenderGuard.h"
#include "platform/ui/wx/TopLevelFrame.h"

namespace platform::ui::wx {

namespace {

// How often a test script looks at an open box or file dialog.
constexpr int kScriptPollMs = 10;

wxString FromUtf8(std::string_view text) {
    return wxString::FromUTF8(text.data(), text.size());
}

// The length comes from the converted buffer, so text with an embedded null is copied whole.
std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The desktop's line breaks are \r\n; GTK would show the \r.
wxString BoxText(std::string_view text) {
    wxString result = FromUtf8(text);
    result.Replace("\r\n", "\n");
    return result;
}

} // namespace

// The queue current at construction becomes the pump's queue; the three queue methods below
// compare addresses with it to choose their path.
WxBackend::WxBackend() : pump_(MessageQueue::current()) {}

// Controls go first, while the frames that hold their widgets still exist. The frames are plain
// pointers, since wx deletes a top-level window itself after Destroy().
WxBackend::~WxBackend() {
    for (auto& [handle, control] : controls_) {
        control->destroy();
    }
    for (auto& [handle, frame] : frames_) {
        frame->Destroy();
    }
}

wxWindow* WxBackend::nativeWindow(WindowHandle handle) const {
    if (const auto frame = frames_.find(handle); frame != frames_.end()) {
        return frame->second;
    }
    const auto control = controls_.find(handle);
    return control != controls_.end() ? control->second->widget() : nullptr;
}

// Gives nullptr for a control's handle or an unknown one. Callers rely on that, either as "no
// owner" for a frame or box or as "not a dialog".
TopLevelFrame* WxBackend::frameOf(WindowHandle handle) const {
    const auto frame = frames_.find(handle);
    return frame != frames_.end() ? frame->second : nullptr;
}

ProgressBarWidget* WxBackend::progressBar(WindowHandle handle) const {
    const auto control = controls_.find(handle);
    return control != controls_.end() ? control->second->progressBar() : nullptr;
}

void WxBackend::queueNotified(MessageQueue& queue) {
    // Other threads' queues have no windows here; their waits sleep on the queue's signal.
    if (&queue == pump_.queue().get()) {
        pump_.notify();
    }
}

void WxBackend::waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) {
    if (&queue == pump_.queue().get()) {
        pump_.waitForEvents(deadline);
    } else {
        queue.signal().waitUntil(deadline);
    }
}

void WxBackend::servePendingEvents(MessageQueue& queue) {
    if (&queue == pump_.queue().get()) {
        pump_.servePending();
    }
}

void WxBackend::windowCreated(const WindowState& window) {
    if (window.cls == WindowClass::Dialog) {
        createFrame(window);
    } else {
        createControl(window);
    }
}

void WxBackend::createFrame(const WindowState& state) {
    TopLevelFrame* owner = frameOf(state.owner);
    const wxFont font = nextDialogFont_.IsOk() ? nextDialogFont_
                                               : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The font serves one dialog only: cleared here, it cannot leak into a later dialog that was
    // created without measuring a template, which gets the system's GUI font instead.
    nextDialogFont_ = wxFont();
    auto* frame = new TopLevelFrame(owner, state, font, [this](const std::function<void()>& body) {
        pump_.runNativeModal(body);
    });
    // Entered in the map before the first render, so that a call for this handle arriving while
    // the frame is being shown finds it.
    frames_.emplace(state.handle, frame);
    frame->render(state, WindowChange::Icon);
    if (state.visible) {
        frame->render(state, WindowChange::Visible);
    }
}

// A control whose parent has no frame here gets no native widget, and later changes to it find no
// entry and do nothing.
void WxBackend::createControl(const WindowState& state) {
    TopLevelFrame* frame = frameOf(state.parent);
    if (frame == nullptr) {
        return;
    }
    // The client area carries the font its frame was created with, so all controls of a dialog
    // share the font fitted to its layout.
    controls_.emplace(state.handle, std::make_unique<NativeControl>(frame->client(), state,
                                                                    frame->client()->GetFont()));
}

void WxBackend::windowChanged(const WindowState& window, WindowChange change) {
    if (TopLevelFrame* frame = frameOf(window.handle)) {
        // The focus change arrives for the dialog but concerns one of its controls, which the
        // frame does not know by handle; the control map here does.
        if (change == WindowChange::Focus) {
            renderFocus(window);
        } else {
            frame->render(window, change);
        }
        return;
    }
    if (const auto control = controls_.find(window.handle); control != controls_.end()) {
        control->second->render(window, change);
    }
}

void WxBackend::renderFocus(const WindowState& dialog) {
    const auto control = controls_.find(dialog.focus);
    if (control == controls_.end()) {
        return;
    }
    wxWindow* widget = control->second->widget();
    if (wxWindow::FindFocus() != widget) {
        // Marks the focus move as the layer's own, so that handlers which test the guard do not
        // take it for the user's.
        RenderGuard guard;
        widget->SetFocus();
    }
}

void WxBackend::windowDestroyed(const WindowState& window) {
    if (const auto control = controls_.find(window.handle); control != controls_.end()) {
        control->second->destroy();
        controls_.erase(control);
        return;
    }
    if (const auto frame = frames_.find(window.handle); frame != frames_.end()) {
        // wx deletes top-level windows once its loop is idle; nothing reaches the layer
        // from it meanwhile, since its handle is gone.
        frame->second->closeDropDowns();
        frame->second->Hide();
        frame->second->Destroy();
        // The pointer must leave the map now, because it dangles once wx carries out the deferred
        // deletion.
        frames_.erase(frame);
    }
}

void WxBackend::painted(const WindowState& window, std::span<const DrawOp> ops) {
    TopLevelFrame* frame = frameOf(window.handle);
    if (frame == nullptr) {
        return;
    }
    frame->client()->paint(ops);
    applyColours(window);
}

void WxBackend::applyColours(const WindowState& dialog) {
    // The dialog is asked for its controls' colours whenever it paints, as the desktop asks
    // while drawing each control.
    const WindowHandle handle = dialog.handle;
    // Copied, like the handle, because each colour query runs the dialog's own code, which may
    // destroy windows and change the list or the state behind the reference. For the same reason
    // the frame is looked up only after its query.
    const std::vector<WindowHandle> children = dialog.children;
    const ControlColors own = QueryControlColors(handle);
    if (TopLevelFrame* frame = frameOf(handle)) {
        frame->applyColours(own);
    }
    for (const WindowHandle child : children) {
        const auto control = controls_.find(child);
        if (control != controls_.end()) {
            const ControlColors colours = QueryControlColors(child);
            // The answer may have destroyed the control.
            if (const auto again = controls_.find(child); again != controls_.end()) {
                again->second->applyColours(colours);
            }
        }
    }
}

BaseUnits WxBackend::dialogBaseUnits(const DialogTemplate& dialog) {
    // The layout follows the template's font; the controls' text is drawn at the size at
    // which it fits that layout.
    const wxFont font = MakeDialogFont(dialog.font);
    // The units come from the template's font, not from the fitted one, so the layout does not
    // depend on how far the control font had to be adjusted.
    const BaseUnits units = MeasureBaseUnits(font);
    nextDialogFont_ = FitControlFont(font, units, dialog);
    return units;
}

FrameInsets WxBackend::frameInsets(unsigned, unsigned) {
    // What the window manager put around a window already shown; none before that (and none
    // at all without a window manager).
    for (const auto& [handle, frame] : frames_) {
        if (frame->IsShown()) {
            // The first shown frame stands for all, whatever style is asked about. With an outer
            // size of 400x330 and a client area of 396x300, the sides are 4 / 2 = 2 and the top is
            // 30 - 2 = 28.
            return frame->measuredInsets();
        }
    }
    return FrameInsets{};
}

int WxBackend::systemMetric(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return wxDisplay(0u).GetGeometry().GetWidth();
    case SM_CYSCREEN:
        return wxDisplay(0u).GetGeometry().GetHeight();
    case SM_CXICON:
    case SM_CYICON:
        // Matches the size at which the client area draws icons.
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

// Blocks until body returns. The poll runs from a timer inside body's modal loop, and returns true
// once it has nothing more to do; without a poll the timer is never started.
void WxBackend::runScripted(const std::function<void()>& body, const std::function<bool()>& poll) {
    wxTimer timer;
    if (poll) {
        // Re-armed from the end of each poll: a slow poll (a test reading the screen) must
        // leave GTK's drawing, which runs below timers, its turn between polls.
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!poll()) {
                timer.StartOnce(kScriptPollMs);
            }
        });
        timer.StartOnce(kScriptPollMs);
    }
    pump_.runNativeModal(body);
    // The user or a dismissal can end the modal while a shot is still due; the poll must not run
    // on a dialog that has closed.
    timer.Stop();
}

void WxBackend::dismissBoxes() {
    // The flag answers boxes asked for later without opening them; the pointers below are set only
    // while a modal runs, and cover what is open now.
    dismissBoxes_ = true;
    if (openBox_ != nullptr) {
        openBox_->EndModal(wxID_OK);
    }
    if (openFileDialog_ != nullptr) {
        RespondToNativeDialog(*openFileDialog_, kGtkResponseCancel);
    }
}

bool WxBackend::shows(Capability capability) const {
    switch (capability) {
    case Capability::DropDownLists:
        return true;
    }
    return false;
}

int WxBackend::showMessageBox(const MessageBoxRequest& request) {
    // Built even when boxes are being dismissed, because the record takes its icon and button
    // labels from the real box.
    MessageBoxDialog box(frameOf(request.owner), BoxText(request.text), FromUtf8(request.caption),
                         request.type);
    MessageBoxRecord shown = MessageBoxRecord::Of(request);
    shown.icon = ToUtf8(box.iconId());
    shown.buttons = box.buttonLabels();
    messageBoxes_.push_back(shown);
    // Kept as an index, since another box may be added to the list while this one is open.
    const std::size_t index = messageBoxes_.size() - 1;
    const MessageBoxRecord record = messageBoxes_.back();
    if (dismissBoxes_) {
        messageBoxes_[index].result = IDOK;
        return IDOK;
    }
    std::function<bool()> poll;
    if (messageBoxScript_) {
        poll = [&] {
            // Any answer but kBoxStaysOpen closes the box, and the result is IDOK whichever it
            // was.
            if (messageBoxScript_(record) == kBoxStaysOpen) {
                return false;
            }
            box.EndModal(wxID_OK);
            return true;
        };
    }
    openBox_ = &box;
    runScripted([&] { box.ShowModal(); }, poll);
    openBox_ = nullptr;
    // OK is the only button; closing the box any other way means the same.
    messageBoxes_[index].result = IDOK;
    return IDOK;
}

std::optional<std::string> WxBackend::showFileDialog(const FileDialogRequest& request) {
    wxString wildcard;
    for (const FileFilter& filter : request.filters) {
        if (!wildcard.empty()) {
            wildcard += "|";
        }
        // wx expects description and pattern in pairs, all joined by bars: two filters give
        // "Text|*.txt|All|*.*".
        wildcard += FromUtf8(filter.description) + "|" + FromUtf8(filter.pattern);
    }
    const bool mustExist = (request.flags & OFN_FILEMUSTEXIST) != 0;
    const wxString title = request.open ? "Open" : "Save As";
    long style = request.open ? wxFD_OPEN : wxFD_SAVE;
    if (mustExist && request.open) {
        style |= wxFD_FILE_MUST_EXIST;
    }
    if ((request.flags & OFN_OVERWRITEPROMPT) != 0 && !request.open) {
        style |= wxFD_OVERWRITE_PROMPT;
    }
    FileDialogRecord shown = FileDialogRecord::Of(request);
    shown.title = ToUtf8(title);
    shown.nativeFilter = ToUtf8(wildcard);
    fileDialogs_.push_back(shown);
    const std::size_t index = fileDialogs_.size() - 1;
    const FileDialogRecord record = fileDialogs_.back();

    wxFileDialog dialog(frameOf(request.owner), title, FromUtf8(request.initialDirectory),
                        FromUtf8(request.initialFileName), wildcard, style);
    if (!request.filters.empty()) {
        const int last = static_cast<int>(request.filters.size()) - 1;
        // The request counts filters from 1 and wx from 0. With three filters, 2 selects index 1,
        // 0 is raised to index 0 and 5 is lowered to index 2. The check for an empty list keeps
        // the upper bound from falling below the lower.
        dialog.SetFilterIndex(std::clamp(request.filterIndex - 1, 0, last));
    }
    std::function<bool()> poll;
    if (fileDialogScript_) {
        // The chosen path lives in the closure between polls. One poll sets it and returns false;
        // later polls skip the script and compare paths until they match, then confirm. An empty
        // path leaves it unset, so the script is asked again.
        poll = [&, chosen = wxString()]() mutable {
            // A chosen path is selected first; GTK's chooser loads the folder in the
            // background and refuses to confirm until the selection has arrived.
            if (!chosen.empty()) {
                return dialog.GetPath() == chosen &&
                       RespondToNativeDialog(dialog, kGtkResponseAccept);
            }
            const FileDialogAction action = fileDialogScript_(record);
            switch (action.kind) {
            case FileDialogAction::Kind::Wait:
                return false;
            case FileDialogAction::Kind::Cancel:
                return RespondToNativeDialog(dialog, kGtkResponseCancel);
            case FileDialogAction::Kind::Choose:
                chosen = FromUtf8(action.path);
                dialog.SetPath(chosen);
                return false;
            }
            return false;
        };
    }
    // Checked after the request is recorded, so a dismissed dialog still appears in the list,
    // without a path from here.
    if (dismissBoxes_) {
        return std::nullopt;
    }
    // Anything but wxID_OK, including a dismissal, gives the caller no path.
    int result = wxID_CANCEL;
    openFileDialog_ = &dialog;
    runScripted([&] { result = dialog.ShowModal(); }, poll);
    openFileDialog_ = nullptr;
    if (result != wxID_OK) {
        return std::nullopt;
    }
    fileDialogs_[index].answer = ToUtf8(dialog.GetPath());
    return fileDialogs_[index].answer;
}

} // namespace platform::ui::wx
