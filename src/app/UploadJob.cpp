#include "app/UploadJob.h"

#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "platform/ui/Messaging.h"
#include "res/Resource.h"
#include "serial/CComPort.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// Clicks a button as a user would: a disabled button ignores it.
void PostClick(const CMirrowenDlg& dlg, int id) {
    dlg.GetDlgItem(id).PostMessage(ui::BM_CLICK);
}

void PostClose(ui::WindowHandle dialog) {
    ui::PostMessage(dialog, ui::WM_SYSCOMMAND, ui::SC_CLOSE);
}

// A line sequence's pauses end at a stop; without a stop to watch they take their whole time.
LinePause PauseFor(const UploadJobStop* stop) {
    if (stop == nullptr) {
        return {};
    }
    return [stop](std::chrono::milliseconds time) { return stop->Pause(time); };
}

void PostClose(const CMirrowenDlg& dlg) {
    PostClose(dlg.GetSafeHwnd());
}

} // namespace

void UploadJobStop::Request() {
    const std::lock_guard lock(m_mutex);
    m_requested = true;
    m_requestedChanged.notify_all();
    // Handled like a user's close: inside an upload it ends the pending wait and the upload
    // writes nothing more.
    if (m_dialog != ui::WindowHandle{}) {
        PostClose(m_dialog);
    }
    // The dialog's thread may be inside a write that lasts as long as the line takes to carry
    // a piece (seconds at a low rate), or until a stalled line's time-out: the write ends now,
    // and the close just posted is handled at the next wait.
    CComPort::StopAllWrites();
}

bool UploadJobStop::Requested() const {
    const std::lock_guard lock(m_mutex);
    return m_requested;
}

bool UploadJobStop::Pause(std::chrono::milliseconds time) const {
    std::unique_lock lock(m_mutex);
    return !m_requestedChanged.wait_for(lock, time, [this] { return m_requested; });
}

// Storing the handle and reading the flag under one lock loses no request: an earlier one makes
// this return false, a later one finds the handle.
bool UploadJobStop::Attach(ui::WindowHandle dialog) {
    const std::lock_guard lock(m_mutex);
    m_dialog = dialog;
    return !m_requested;
}

void UploadJobStop::Detach() {
    const std::lock_guard lock(m_mutex);
    // The request itself stays set, so a later Attach on the same object returns false.
    m_dialog = ui::WindowHandle{};
}

UploadJobOutcome RunUploadJob(CMirrowenApp& app, const UploadJob& job, UploadJobStop* stop,
                              UploadObserver* observer) {
    UploadJobOutcome outcome;
    CMirrowenDlg::Hooks hooks;
    hooks.observer = observer;
    hooks.initialized = [&job, stop](CMirrowenDlg& dlg) {
        // The typed name is used only while no list entry is selected.
        ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        com.SetCurSel(-1);
        com.SetWindowText(job.port);
        dlg.SetDlgItemText(res::IDC_COMBO_BAUD, job.baud);
        dlg.SetDlgItemText(res::IDC_EDIT_IMAGE, job.image);
        dlg.CheckRadioButton(res::IDC_RADIO_SRAM, res::IDC_RADIO_QSPI,
                             job.target == ImageTarget::Sram ? res::IDC_RADIO_SRAM
                                                             : res::IDC_RADIO_QSPI);
        if (stop != nullptr && !stop->Attach(dlg.GetSafeHwnd())) {
            PostClose(dlg);
            return;
        }
        PostClick(dlg, res::IDC_BUTTON_CONNECT);
    };
    hooks.connectHandled = [&outcome, &job, stop](CMirrowenDlg& dlg) {
        outcome.connected = dlg.IsConnected();
        outcome.connectError = dlg.LastConnectError();
        if (outcome.connected && !job.before.empty()) {
            CComPort* port = g_pComPort;
            outcome.beforeLines = PlayLineSequence(*port, job.before, PauseFor(stop));
        }
        if (outcome.connected && outcome.beforeLines.ok()) {
            PostClick(dlg, res::IDC_BUTTON_UPLOAD);
        } else {
            PostClose(dlg);
        }
    };
    hooks.uploadHandled = [&outcome, &job, stop](CMirrowenDlg& dlg) {
        outcome.ending = dlg.LastUploadEnding();
        outcome.position = dlg.LastUploadPosition();
        CComPort* port = g_pComPort;
        outcome.lineGone = port != nullptr && port->LineGone();
        // After a stop the port is released at once, as the stop promises.
        if (!job.after.empty() && (stop == nullptr || !stop->Requested()) && port != nullptr &&
            port->m_bOpen) {
            outcome.afterLines = PlayLineSequence(*port, job.after, PauseFor(stop));
        }
        PostClose(dlg);
    };
    app.RunMainDialog([&hooks](CMirrowenDlg& dlg) { dlg.SetHooks(hooks); });
    if (stop != nullptr) {
        stop->Detach();
    }
    return outcome;
}
