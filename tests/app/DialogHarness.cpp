/*
 * Puts the recording back end and a trace sink in place for each test, runs the dialog with the
 * test's script and takes both away again. The script is posted from the initialized hook, so it
 * runs inside the dialog's message loop and can itself serve the queue while it waits. The hooks
 * count handled clicks, which is how a test knows that a click has taken effect.
 */
#include "DialogHarness.h"

#include "platform/Trace.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/UserInput.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

DialogHarness::DialogHarness() {
    ui::InstallBackend(&recorder_);
    platform::SetTraceSink([this](std::string_view text) {
        {
            // The lock covers only the append. The callback runs after its release, so it may call
            // Trace or ClearTrace, which take the same non-recursive mutex.
            std::lock_guard lock(traceMutex_);
            trace_ += text;
        }
        if (onTrace_) {
            onTrace_(text);
        }
    });
}

DialogHarness::~DialogHarness() {
    // A dialog ended by Enter or Escape leaves the link up, as the program does; the next
    // test starts from nothing.
    ShutdownLink();
    g_bActive = 0;
    g_fProgress = 0.0f;
    // The sink captures this object, so it must go before the members it writes to are destroyed.
    platform::SetTraceSink({});
    ui::InstallBackend(nullptr);
}

int DialogHarness::RunDialog(const Script& script, const Script& prepare, bool thenClose) {
    // The application object makes the dialog the main window, as the program does: boxes
    // and the about box are owned by it.
    CMirrowenApp app;
    return app.RunMainDialog([&](CMirrowenDlg& dlg) {
        // The list is read on each call, so a SetPorts made while the dialog is open shows at the
        // next listing.
        dlg.SetPortLister([this] { return ports_; });
        CMirrowenDlg::Hooks hooks;
        hooks.initialized = [&script, thenClose](CMirrowenDlg& d) {
            // Capturing the script by reference works because RunDialog does not return before the
            // dialog has ended.
            ui::MessageQueue::current()->postCall([&script, &d, thenClose] {
                script(d);
                // The script may have ended the dialog itself; then no close command is sent.
                if (thenClose && d.IsWindowVisible()) {
                    ui::input::Close(d.GetSafeHwnd());
                }
            });
        };
        hooks.connectHandled = [this](CMirrowenDlg& d) {
            ++connects_;
            if (onConnectHandled_) {
                onConnectHandled_(d);
            }
        };
        hooks.uploadHandled = [this](CMirrowenDlg& d) {
            ++uploads_;
            if (onUploadHandled_) {
                onUploadHandled_(d);
            }
        };
        dlg.SetHooks(hooks);
        if (prepare) {
            // Runs after the lister and hooks are set, so a test can replace either.
            prepare(dlg);
        }
    });
}

bool DialogHarness::ServeUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    return backend_.serveUntil(done, timeout);
}

std::vector<std::string> DialogHarness::BoxLines() const {
    std::vector<std::string> lines;
    for (const auto& box : backend_.messageBoxes()) {
        lines.push_back(box.caption + ": " + box.text);
    }
    return lines;
}

std::string DialogHarness::Trace() const {
    std::lock_guard lock(traceMutex_);
    return trace_;
}

void DialogHarness::ClearTrace() {
    std::lock_guard lock(traceMutex_);
    trace_.clear();
}

std::string ControlText(const CMirrowenDlg& dlg, int id) {
    return dlg.GetDlgItemText(id);
}

bool ControlEnabled(const CMirrowenDlg& dlg, int id) {
    return dlg.GetDlgItem(id).IsWindowEnabled();
}
