#include "window/remarks/PortRemarks.h"

#include "diagnosis/ConnectFailure.h"
#include "diagnosis/StopDescription.h"
#include "platform/UserMessage.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"
#include "res/Resource.h"
#include "serial/CComPort.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// The name Connect opened or tried, as the dialog takes it: the selected entry, else the text.
std::string PortName(const CMirrowenDlg& dlg) {
    ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
    const int selection = com.GetCurSel();
    return selection >= 0 ? com.GetLBText(selection) : com.GetWindowText();
}

} // namespace

PortRemarks::PortRemarks(Sink sink) : m_sink(std::move(sink)) {}

void PortRemarks::ConnectHandled(CMirrowenDlg& dlg) {
    const std::string path = platform::ResolvePortPath(PortName(dlg));
    if (dlg.IsConnected()) {
        m_presence.emplace(path);
        Remark(dlg, {});
        return;
    }
    m_presence.reset();
    const int error = dlg.LastConnectError().code;
    if (dlg.LastConnectError().ok()) {
        return; // a Disconnect: what was said of the last upload still holds
    }
    // The box says to check the cable and the port; this says what is wrong with it, and who
    // holds it where the system tells.
    Remark(dlg, cli::DescribeConnectFailure(path, error));
}

void PortRemarks::UploadFailed(CMirrowenDlg& dlg) {
    std::vector<std::string> lines;
    const CComPort* port = g_pComPort;
    if (m_presence && m_presence->gone(port != nullptr && port->LineGone())) {
        lines.emplace_back(cli::kPortWentAwayLine);
    }
    if (dlg.LastUploadPosition().BoardMayBeMidUpload()) {
        lines.push_back(platform::Prefixed(cli::kBoardMayWaitText));
    }
    Remark(dlg, lines);
}

void PortRemarks::Remark(CMirrowenDlg& dlg, const std::vector<std::string>& lines) {
    std::string tip;
    for (const std::string& line : lines) {
        m_sink(line);
        // The tooltip's lines are the standard error's without the program's name.
        tip += (tip.empty() ? "" : "\n") + std::string(platform::Unprefixed(line));
    }
    ui::SetToolTip(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd(), tip);
}
