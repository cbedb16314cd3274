#include "platform/ui/wx/WxBackend.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include "platform/ui/Messages.h"
#include "platform/ui/wx/DialogFont.h"
#include "platform/ui/wx/GtkCalls.h"
#include "platform/ui/wx/NativeControl.h"
#include "platform/ui/wx/RenderGuard.h"
#include "platform/ui/wx/TopLevelFrame.h"

namespace platform::ui::wx {

namespace {

// How often a test script looks at an open box or file dialog.
constexpr int kScriptPollMs = 10;

wxString FromUtf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

long MessageBoxStyle(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return wxOK | wxICON_ERROR;
    case MB_ICONWARNING:
        return wxOK | wxICON_WARNING;
    case MB_ICONINFORMATION:
        return wxOK | wxICON_INFORMATION;
    default:
        return wxOK;
    }
}

// The desktop's line breaks are \r\n; GTK would show the \r.
wxString BoxText(std::string_view text) {
    wxString result = FromUtf8(text);
    result.Replace("\r\n", "\n");
    return result;
}

} // namespace

WxBackend::WxBackend() : m_pump(MessageQueue::current()) {}

WxBackend::~WxBackend() {
    for (auto& [handle, control] : m_controls) {
        control->Destroy();
    }
    for (auto& [handle, frame] : m_frames) {
        frame->Destroy();
    }
}

wxWindow* WxBackend::NativeWindow(WindowHandle handle) const {
    if (const auto frame = m_frames.find(handle); frame != m_frames.end()) {
        return frame->second;
    }
    const auto control = m_controls.find(handle);
    return control != m_controls.end() ? control->second->Widget() : nullptr;
}

TopLevelFrame* WxBackend::Frame(WindowHandle handle) const {
    const auto frame = m_frames.find(handle);
    return frame != m_frames.end() ? frame->second : nullptr;
}

ProgressBarWidget* WxBackend::ProgressBar(WindowHandle handle) const {
    const auto control = m_controls.find(handle);
    return control != m_controls.end() ? control->second->ProgressBar() : nullptr;
}

void WxBackend::queueNotified(MessageQueue& queue) {
    // Other threads' queues have no windows here; their waits sleep on the queue's signal.
    if (&queue == m_pump.queue().get()) {
        m_pump.Notify();
    }
}

void WxBackend::waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) {
    if (&queue == m_pump.queue().get()) {
        m_pump.WaitForEvents(deadline);
    } else {
        queue.signal().waitUntil(deadline);
    }
}

void WxBackend::windowCreated(const WindowState& window) {
    if (window.cls == WindowClass::Dialog) {
        CreateFrame(window);
    } else {
        CreateControl(window);
    }
}

void WxBackend::CreateFrame(const WindowState& state) {
    TopLevelFrame* owner = Frame(state.owner);
    const wxFont font = m_nextDialogFont.IsOk() ? m_nextDialogFont
                                                : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_nextDialogFont = wxFont();
    auto* frame = new TopLevelFrame(owner, state, font, [this](const std::function<void()>& body) {
        m_pump.RunNativeModal(body);
    });
    m_frames.emplace(state.handle, frame);
    frame->Render(state, WindowChange::Icon);
    if (state.visible) {
        frame->Render(state, WindowChange::Visible);
    }
}

void WxBackend::CreateControl(const WindowState& state) {
    TopLevelFrame* frame = Frame(state.parent);
    if (frame == nullptr) {
        return;
    }
    m_controls.emplace(state.handle,
                       std::make_unique<NativeControl>(frame->Client(), state, frame->Client()->GetFont()));
}

void WxBackend::windowChanged(const WindowState& window, WindowChange change) {
    if (TopLevelFrame* frame = Frame(window.handle)) {
        if (change == WindowChange::Focus) {
            RenderFocus(window);
        } else {
            frame->Render(window, change);
        }
        return;
    }
    if (const auto control = m_controls.find(window.handle); control != m_controls.end()) {
        control->second->Render(window, change);
    }
}

void WxBackend::RenderFocus(const WindowState& dialog) {
    const auto control = m_controls.find(dialog.focus);
    if (control == m_controls.end()) {
        return;
    }
    wxWindow* widget = control->second->Widget();
    if (wxWindow::FindFocus() != widget) {
        RenderGuard guard;
        widget->SetFocus();
    }
}

void WxBackend::windowDestroyed(const WindowState& window) {
    if (const auto control = m_controls.find(window.handle); control != m_controls.end()) {
        control->second->Destroy();
        m_controls.erase(control);
        return;
    }
    if (const auto frame = m_frames.find(window.handle); frame != m_frames.end()) {
        // wx deletes top-level windows once its loop is idle; nothing reaches the layer
        // from it meanwhile, since its handle is gone.
        frame->second->Hide();
        frame->second->Destroy();
        m_frames.erase(frame);
    }
}

void WxBackend::painted(const WindowState& window, std::span<const DrawOp> ops) {
    TopLevelFrame* frame = Frame(window.handle);
    if (frame == nullptr) {
        return;
    }
    frame->Client()->Paint(ops);
    ApplyColours(window);
}

void WxBackend::ApplyColours(const WindowState& dialog) {
    // The dialog is asked for its controls' colours whenever it paints, as the desktop asks
    // while drawing each control.
    const WindowHandle handle = dialog.handle;
    const std::vector<WindowHandle> children = dialog.children;
    const ControlColors own = QueryControlColors(handle);
    if (TopLevelFrame* frame = Frame(handle)) {
        frame->ApplyColours(own);
    }
    for (const WindowHandle child : children) {
        const auto control = m_controls.find(child);
        if (control != m_controls.end()) {
            const ControlColors colours = QueryControlColors(child);
            // The answer may have destroyed the control.
            if (const auto again = m_controls.find(child); again != m_controls.end()) {
                again->second->ApplyColours(colours);
            }
        }
    }
}

BaseUnits WxBackend::dialogBaseUnits(const DialogFont& font) {
    m_nextDialogFont = MakeDialogFont(font);
    return MeasureBaseUnits(m_nextDialogFont);
}

FrameInsets WxBackend::frameInsets(unsigned, unsigned) {
    // What the window manager put around a window already shown; none before that (and none
    // at all without a window manager).
    for (const auto& [handle, frame] : m_frames) {
        if (frame->IsShown()) {
            return frame->MeasuredInsets();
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
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

void WxBackend::RunScripted(const std::function<void()>& body, const std::function<bool()>& poll) {
    wxTimer timer;
    if (poll) {
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (poll()) {
                timer.Stop();
            }
        });
        timer.Start(kScriptPollMs);
    }
    m_pump.RunNativeModal(body);
    timer.Stop();
}

int WxBackend::showMessageBox(const MessageBoxRequest& request) {
    const long style = MessageBoxStyle(request.type) | wxCENTRE;
    m_messageBoxes.push_back(MessageBoxRecord{request.owner, std::string(request.text),
                                              std::string(request.caption), request.type, style});
    const MessageBoxRecord record = m_messageBoxes.back();
    wxMessageDialog box(Frame(request.owner), BoxText(request.text), FromUtf8(request.caption), style);
    std::function<bool()> poll;
    if (m_messageBoxScript) {
        poll = [&] {
            return m_messageBoxScript(record) && RespondToNativeDialog(box, kGtkResponseOk);
        };
    }
    RunScripted([&] { box.ShowModal(); }, poll);
    // OK is the only button; closing the box any other way means the same.
    return IDOK;
}

std::optional<std::string> WxBackend::showFileDialog(const FileDialogRequest& request) {
    wxString wildcard;
    for (const FileFilter& filter : request.filters) {
        if (!wildcard.empty()) {
            wildcard += "|";
        }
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
    m_fileDialogs.push_back(FileDialogRecord{request.owner, ToUtf8(title), ToUtf8(wildcard),
                                             request.filterIndex,
                                             std::string(request.initialFileName), mustExist});
    const FileDialogRecord record = m_fileDialogs.back();

    wxFileDialog dialog(Frame(request.owner), title, wxString(), FromUtf8(request.initialFileName),
                        wildcard, style);
    if (!request.filters.empty()) {
        const int last = static_cast<int>(request.filters.size()) - 1;
        dialog.SetFilterIndex(std::clamp(request.filterIndex - 1, 0, last));
    }
    std::function<bool()> poll;
    if (m_fileDialogScript) {
        poll = [&, chosen = wxString()]() mutable {
            // A chosen path is selected first; GTK's chooser loads the folder in the
            // background and refuses to confirm until the selection has arrived.
            if (!chosen.empty()) {
                return dialog.GetPath() == chosen &&
                       RespondToNativeDialog(dialog, kGtkResponseAccept);
            }
            const FileDialogAction action = m_fileDialogScript(record);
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
    int result = wxID_CANCEL;
    RunScripted([&] { result = dialog.ShowModal(); }, poll);
    if (result != wxID_OK) {
        return std::nullopt;
    }
    return ToUtf8(dialog.GetPath());
}

} // namespace platform::ui::wx
