#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "WindowRecorder.h"
#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "platform/ui/headless/HeadlessBackend.h"

// Runs the main dialog on the test's thread with the headless back end. A test hands a script
// that runs on the dialog's thread once the dialog is open: it acts as a user would (posted
// clicks and keys), serves the queue until what it waits for has happened, and checks. The
// trace is captured for the test.
class DialogHarness : public ::testing::Test {
protected:
    using Script = std::function<void(CMirrowenDlg&)>;

    DialogHarness();
    ~DialogHarness() override;

    // Runs the dialog until it ends and returns DoModal's result. When the script returns with
    // the dialog still open, the dialog is closed with its close command, unless the script
    // leaves the rest to the dialog's own loop (a key it handles, say) with `thenClose` false.
    int RunDialog(const Script& script, const Script& prepare = {}, bool thenClose = true);

    // Serves the dialog thread's queue until done() holds; false at the timeout.
    bool ServeUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::vector<platform::ui::headless::MessageBoxRecord> Boxes() const {
        return backend_.messageBoxes();
    }
    // "Caption: text" of every box so far.
    std::vector<std::string> BoxLines() const;
    std::string Trace() const;
    void ClearTrace();

    void SetPorts(std::vector<std::string> ports) { ports_ = std::move(ports); }

    // Upload and Connect clicks handled so far.
    int UploadsHandled() const { return uploads_; }
    int ConnectsHandled() const { return connects_; }

    // Called with every piece of trace text, on the thread that prints it (the dialog's), after
    // it was recorded. A test acts here at a precise point of an upload.
    std::function<void(std::string_view)> onTrace_;
    // Called after the harness has counted a handled click of Connect or Upload (the dialog's
    // hooks are the harness's own).
    std::function<void(CMirrowenDlg&)> onConnectHandled_;
    std::function<void(CMirrowenDlg&)> onUploadHandled_;

    platform::ui::headless::HeadlessBackend backend_;
    WindowRecorder recorder_{backend_};

private:
    mutable std::mutex traceMutex_;
    std::string trace_;
    std::vector<std::string> ports_;
    int uploads_ = 0;
    int connects_ = 0;
};

// The text of a control of the dialog.
std::string ControlText(const CMirrowenDlg& dlg, int id);
bool ControlEnabled(const CMirrowenDlg& dlg, int id);
