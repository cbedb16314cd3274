/*
 * Runs the main dialog with hooks that record what happened to the link and the upload, so that a
 * stop signal can be described once the dialog has ended. InitInstance returns only after the
 * dialog closes, and DescribeStop then reads the members the hooks filled.
 */
#include "WindowApp.h"

#include "app/CMirrowenDlg.h"
#include "diagnosis/StopDescription.h"
#include "diagnosis/StopSignals.h"
#include "platform/UserMessage.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/wx/RunWindowApp.h"

namespace ui = platform::ui;

WindowApp::WindowApp()
    : m_remarks([](const std::string& line) { platform::WriteErrorLine(line); }) {}

bool WindowApp::InitInstance() {
    RunMainDialog([this](CMirrowenDlg& dialog) {
        CMirrowenDlg::Hooks hooks;
        hooks.initialized = [this](CMirrowenDlg& dlg) {
            // When Attach returns false the dialog gets the close command through its own queue.
            if (!m_stop.Attach(dlg.GetSafeHwnd())) {
                ui::PostMessage(dlg.GetSafeHwnd(), ui::WM_SYSCOMMAND, ui::SC_CLOSE);
            }
        };
        hooks.connectHandled = [this](CMirrowenDlg& dlg) {
            // Stays true after a Disconnect, so DescribeStop can tell a session that once had a
            // port from one that never did.
            m_everConnected = m_everConnected || dlg.IsConnected();
            m_remarks.ConnectHandled(dlg);
        };
        hooks.uploadHandled = [this](CMirrowenDlg& dlg) {
            if (m_stop.Requested()) {
                // The stop's own line tells where it left the upload, and whether to reset.
                m_uploadStopped = dlg.LastUploadEnding().has_value();
                // Kept here because the dialog is gone by the time DescribeStop runs.
                m_stoppedAt = dlg.LastUploadPosition();
                return;
            }
            if (dlg.LastUploadEnding() == UploadEnding::Failed) {
                m_remarks.UploadFailed(dlg);
            }
        };
        dialog.SetHooks(std::move(hooks));
    });
    m_stop.Detach();
    return false;
}

void WindowApp::RequestStop() {
    platform::ui::wx::DismissBoxes();
    m_stop.Request();
}

std::string WindowApp::DescribeStop(int signal) const {
    // A cut-short upload comes first, since its position matters most to the user; a default
    // outcome stands for a run that never connected.
    if (m_uploadStopped) {
        UploadJobOutcome outcome;
        outcome.connected = true;
        outcome.position = m_stoppedAt;
        return cli::DescribeStop(signal, outcome);
    }
    if (!m_everConnected) {
        return cli::DescribeStop(signal, UploadJobOutcome{});
    }
    return std::string(platform::Prefixed("stopped by ")) + cli::StopSignals::name(signal) +
           " with no upload running";
}
