#include "WindowApp.h"

#include <cerrno>
#include <cstdio>

#include "app/CMirrowenDlg.h"
#include "diagnosis/PortHolderNames.h"
#include "diagnosis/PortNode.h"
#include "diagnosis/PortOpenError.h"
#include "diagnosis/StopDescription.h"
#include "diagnosis/StopSignals.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/wx/RunWindowApp.h"
#include "res/Resource.h"
#include "serial/CComPort.h"
#include "serial/TransferState.h"
#include "platform/UserMessage.h"

namespace ui = platform::ui;

namespace {

void WriteLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// The name Connect opened or tried, as the dialog takes it: the selected entry, else the text.
std::string PortName(const CMirrowenDlg& dlg) {
    ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
    const int selection = com.GetCurSel();
    return selection >= 0 ? com.GetLBText(selection) : com.GetWindowText();
}

} // namespace

bool WindowApp::InitInstance() {
    RunMainDialog([this](CMirrowenDlg& dialog) {
        CMirrowenDlg::Hooks hooks;
        hooks.initialized = [this](CMirrowenDlg& dlg) {
            if (!m_stop.Attach(dlg.GetSafeHwnd())) {
                ui::PostMessage(dlg.GetSafeHwnd(), ui::WM_SYSCOMMAND, ui::SC_CLOSE);
            }
        };
        hooks.connectHandled = [this](CMirrowenDlg& dlg) {
            m_everConnected = m_everConnected || dlg.IsConnected();
            const std::string path = platform::ResolvePortPath(PortName(dlg));
            if (dlg.IsConnected()) {
                m_presence.emplace(path);
            } else {
                m_presence.reset();
            }
            if (dlg.LastConnectError().ok()) {
                return;
            }
            // The box says to check the cable and the port; this says what is wrong with it,
            // and who holds it where the system tells.
            WriteLine(cli::DescribePortOpenError(path, dlg.LastConnectError().code,
                                                 cli::InspectPort(path)));
            if (dlg.LastConnectError().code == EBUSY) {
                if (const std::string holders = cli::PortHolderNames(path); !holders.empty()) {
                    WriteLine(platform::Prefixed("it is held by ") + holders);
                }
            }
        };
        hooks.uploadHandled = [this](CMirrowenDlg& dlg) {
            if (m_stop.Requested()) {
                // The stop's own line tells where it left the upload, and whether to reset.
                m_uploadStopped = dlg.LastUploadEnding().has_value();
                m_stoppedAt = dlg.LastUploadPosition();
                return;
            }
            if (dlg.LastUploadEnding() != UploadEnding::Failed) {
                return;
            }
            const CComPort* port = g_pComPort;
            if (m_presence && m_presence->Gone(port != nullptr && port->LineGone())) {
                WriteLine(cli::kPortWentAwayLine);
            }
            if (dlg.LastUploadPosition().BoardMayBeMidUpload()) {
                WriteLine(platform::Prefixed(cli::kBoardMayWaitText));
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
    if (m_uploadStopped) {
        UploadJobOutcome outcome;
        outcome.connected = true;
        outcome.position = m_stoppedAt;
        return cli::DescribeStop(signal, outcome);
    }
    if (!m_everConnected) {
        return cli::DescribeStop(signal, UploadJobOutcome{});
    }
    return std::string(platform::Prefixed("stopped by ")) + cli::StopSignals::Name(signal) +
           " with no upload running";
}
