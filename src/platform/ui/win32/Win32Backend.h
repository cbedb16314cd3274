#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/BoxRecords.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/win32/NativeDialogs.h"
#include "platform/ui/win32/NativeInput.h"
#include "platform/ui/win32/NativePump.h"

// The back end of the windowing layer on Win32: each dialog is a native dialog created from its
// template, each control the system's own. This half holds no Win32 type (see NativeInput.h).
namespace platform::ui::win32 {

using ui::FileDialogAction;
using ui::FileDialogRecord;
using ui::MessageBoxRecord;

// Construct it on the UI thread, install it with InstallBackend, and keep it until the last
// window is gone (RunWindowApp does all three).
class Win32Backend final : public Backend, public TestHooks, private NativeInput {
public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    // TestHooks (UI thread). A script runs every few milliseconds inside the box's own loop
    // while the queue keeps being served; the button it answers is pressed.
    void setMessageBoxScript(MessageBoxScript script) override {
        messageBoxScript_ = std::move(script);
    }
    void setFileDialogScript(FileDialogScript script) override {
        fileDialogScript_ = std::move(script);
    }
    std::vector<MessageBoxRecord> messageBoxes() const override { return messageBoxes_; }
    std::vector<FileDialogRecord> fileDialogs() const override { return fileDialogs_; }
    bool shows(Capability capability) const override;
    // The native window (HWND) of a live window; nullptr when unknown.
    NativeWindow nativeWindow(WindowHandle handle) const;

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
    struct DialogEntry {
        NativeWindow native = nullptr;
        std::vector<NativeWindow> children; // template order
        std::size_t nextChild = 0;
        BaseUnits units;     // the dialog font's, at the screen's DPI
        BaseUnits reference; // the same font's at 96 DPI
        int shownWidth = 0;  // the outer size last given to the native dialog
        int shownHeight = 0;
    };
    struct ControlEntry {
        NativeWindow native = nullptr;
        WindowHandle dialog;
        bool picture = false;
        // Text the user typed that the queue has not applied yet: the layer's states in
        // between are its prefixes and are not drawn back.
        std::optional<std::string> typed;
    };

    // NativeInput.
    void clicked(NativeWindow control) override;
    void textTyped(NativeWindow control, std::string text) override;
    void itemChosen(NativeWindow control, int index) override;
    void focusMoved(NativeWindow control) override;
    void keyPressed(NativeWindow dialog, unsigned virtualKey) override;
    void systemCommand(NativeWindow dialog, unsigned command) override;
    void nativeLoopEntered() override;
    void nativeLoopLeft() override;
    void serveQueue() override;

    void createDialog(const WindowState& state);
    void createControl(const WindowState& state);
    void renderDialog(const WindowState& state, WindowChange change);
    void placeDialog(const WindowState& state, DialogEntry& entry);
    void renderControl(const WindowState& state, ControlEntry& control, WindowChange change);
    void renderText(const WindowState& state, ControlEntry& control);
    void renderControlData(const WindowState& state, ControlEntry& control);
    void renderIcons(const WindowState& state);
    void renderSystemMenu(const WindowState& state);
    void applyColours(const WindowState& dialog);
    void armDeadline();
    WindowHandle handleOf(NativeWindow native) const;
    // The control's dialog and id, for input:: calls; false when it is not a live control.
    bool controlAddress(NativeWindow native, WindowHandle& dialog, int& id) const;

    std::shared_ptr<MessageQueue> queue_;
    NativeDialogs native_;
    NativePump pump_;
    // The native dialog created to measure a template's base units, taken by windowCreated.
    NativeWindow pending_ = nullptr;
    std::unordered_map<WindowHandle, DialogEntry> dialogs_;
    std::unordered_map<WindowHandle, ControlEntry> controls_;
    std::unordered_map<NativeWindow, WindowHandle> handles_;

    MessageBoxScript messageBoxScript_;
    FileDialogScript fileDialogScript_;
    std::vector<MessageBoxRecord> messageBoxes_;
    std::vector<FileDialogRecord> fileDialogs_;
};

} // namespace platform::ui::win32
