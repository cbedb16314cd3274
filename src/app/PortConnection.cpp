// Port discovery and connection: the Scan and Connect/Disconnect buttons of the main dialog.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/BaudRateText.h"
#include "app/CMirrowenDlg.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// The handlers take the button's caption as the connection state, so it must match these texts
// exactly. Any other caption would make Scan do nothing and Connect take its connecting branch.
constexpr std::string_view kConnect = "Connect";
constexpr std::string_view kDisconnect = "Disconnect";

} // namespace

void CMirrowenDlg::ScanComPorts() {
    m_comboCom.ResetContent();
    const std::vector<std::string> names =
        m_portLister ? m_portLister() : std::vector<std::string>{};
    for (const std::string& name : names) {
        m_comboCom.AddString(name);
    }
    m_comboCom.SetCurSel(0);
}

void CMirrowenDlg::OnBnClickedScan() {
    if (m_btnConnect.GetWindowText() == kConnect) {
        ScanComPorts();
    }
}

void CMirrowenDlg::OnBnClickedConnect() {
    if (m_btnConnect.GetWindowText() == kDisconnect) {
        // Ends a wait for a response pending further up the stack, in a running upload.
        g_bExpectResponse = 0;
        g_bResponseReady = 0;
        g_bAck = 0;
        g_bActive = 0;
        m_progressThread.Notify();
        if (m_bUploadRunning) {
            m_bUploadAborted = true;
        }

        m_comboCom.EnableWindow(true);
        m_comboBaud.EnableWindow(true);
        GetDlgItem(res::IDC_BUTTON_SCAN).EnableWindow(true);

        if (g_pComPort != nullptr && g_pComPort->m_bOpen) {
            g_pComPort->Close();
            RedrawControlArea(m_btnConnect);
            m_btnConnect.SetWindowText(kConnect);
            m_progress.SetPos(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PumpMessages();
    } else {
        const int selection = m_comboCom.GetCurSel();
        const std::string portName =
            selection >= 0 ? m_comboCom.GetLBText(selection) : m_comboCom.GetWindowText();
        m_lastConnectError = {};
        if (portName.empty()) {
            MessageBox("Please select COM port and baud rate.", "Info",
                       platform::MB_OK | platform::MB_ICONWARNING);
        } else {
            const std::uint32_t baudRate = ParseBaudRateText(m_comboBaud.GetWindowText());
            if (g_pComPort == nullptr) {
                g_pComPort = new CComPort;
            }
            if (g_pComPort->Open(portName, baudRate) == 1) {
                m_btnConnect.SetWindowText(kDisconnect);
                // A Connect handled inside a running upload (after a Disconnect there) must not
                // revive that upload's wait: the upload clears the flag when it ends anyway.
                if (!m_bUploadRunning) {
                    g_bActive = 1;
                }
                m_comboCom.EnableWindow(false);
                m_comboBaud.EnableWindow(false);
                GetDlgItem(res::IDC_BUTTON_SCAN).EnableWindow(false);
            } else {
                m_lastConnectError = g_pComPort->LastError();
            }
        }
    }
    if (m_hooks.connectHandled) {
        m_hooks.connectHandled(*this);
    }
}

void CMirrowenDlg::RedrawControlArea(const ui::Window& control) {
    ui::Rect rect;
    control.GetWindowRect(rect);
    // GetWindowRect gives screen coordinates, while InvalidateRect takes client ones.
    ScreenToClient(rect);
    InvalidateRect(&rect, true);
}
