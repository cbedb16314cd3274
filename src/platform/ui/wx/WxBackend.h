#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/font.h>

#include "platform/ui/Backend.h"
#include "platform/ui/BoxRecords.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/wx/QueuePump.h"

class wxDialog;
class wxWindow;

// The back end of the windowing layer on wxWidgets 3.2 (GTK): real windows on a display.
namespace platform::ui::wx {

class NativeControl;
class ProgressBarWidget;
class TopLevelFrame;

using ui::FileDialogAction;
using ui::FileDialogRecord;
using ui::MessageBoxRecord;

// Owns the native windows of every dialog and serves the UI thread's queue from wx's loop.
// Construct it on wx's main thread after wx is initialised (RunWindowApp does both), install
// it with InstallBackend, and keep it until the last window is gone.
class WxBackend final : public Backend, public TestHooks {
public:
    WxBackend();
    ~WxBackend() override;
    WxBackend(const WxBackend&) = delete;
    WxBackend& operator=(const WxBackend&) = delete;

    // TestHooks (UI thread). The scripts run on the UI thread while the native box or file
    // dialog is open, polled every kScriptPoll; the queue keeps being served meanwhile. The
    // box has only an OK button: any button a script answers closes it with OK.
    void setMessageBoxScript(MessageBoxScript script) override {
        messageBoxScript_ = std::move(script);
    }
    void setFileDialogScript(FileDialogScript script) override {
        fileDialogScript_ = std::move(script);
    }
    std::vector<MessageBoxRecord> messageBoxes() const override { return messageBoxes_; }
    std::vector<FileDialogRecord> fileDialogs() const override { return fileDialogs_; }
    bool shows(Capability capability) const override;
    // The program is being stopped and nobody will answer a box: from now on every message box
    // is confirmed and every file dialog cancelled as it opens, and one open now is closed so
    // (UI thread).
    void dismissBoxes();
    // The native window of a live window (its frame for a dialog); nullptr when unknown.
    wxWindow* nativeWindow(WindowHandle handle) const;
    TopLevelFrame* frameOf(WindowHandle handle) const;
    ProgressBarWidget* progressBar(WindowHandle handle) const;

    // Backend.
    void queueNotified(MessageQueue& queue) override;
    void waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) override;
    void servePendingEvents(MessageQueue& queue) override;
    void windowCreated(const WindowState& window) override;
    void windowChanged(const WindowState& window, WindowChange change) override;
    void windowDestroyed(const WindowState& window) override;
    void painted(const WindowState& window, std::span<const DrawOp> ops) override;
    BaseUnits dialogBaseUnits(const DialogTemplate& dialog) override;
    FrameInsets frameInsets(unsigned style, unsigned exStyle) override;
    int systemMetric(int index) override;
    int showMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> showFileDialog(const FileDialogRequest& request) override;

private:
    void createFrame(const WindowState& state);
    void createControl(const WindowState& state);
    void renderFocus(const WindowState& dialog);
    void applyColours(const WindowState& dialog);
    // Runs body (a native modal loop) with the test script polled meanwhile.
    void runScripted(const std::function<void()>& body, const std::function<bool()>& poll);

    QueuePump pump_;
    std::unordered_map<WindowHandle, TopLevelFrame*> frames_;
    std::unordered_map<WindowHandle, std::unique_ptr<NativeControl>> controls_;
    // The font of the dialog being created: measured for its base units just before the
    // layer creates its window.
    wxFont nextDialogFont_;

    MessageBoxScript messageBoxScript_;
    bool dismissBoxes_ = false;
    wxDialog* openBox_ = nullptr;
    wxDialog* openFileDialog_ = nullptr;
    FileDialogScript fileDialogScript_;
    std::vector<MessageBoxRecord> messageBoxes_;
    std::vector<FileDialogRecord> fileDialogs_;
};

} // namespace platform::ui::wx
