#include "app/UploadJob.h"

#include "app/CMirrowenApp.h"
#include "app/CMirrowenDlg.h"
#include "res/Resource.h"

namespace ui = platform::ui;

namespace {

// Clicks a button as a user would: a disabled button ignores it.
void PostClick(const CMirrowenDlg& dlg, int id) { dlg.GetDlgItem(id).PostMessage(ui::BM_CLICK); }

void PostClose(const CMirrowenDlg& dlg) { dlg.PostMessage(ui::WM_SYSCOMMAND, ui::SC_CLOSE); }

} // namespace

UploadJobOutcome RunUploadJob(CMirrowenApp& app, const UploadJob& job) {
    UploadJobOutcome outcome;
    CMirrowenDlg::Hooks hooks;
    hooks.initialized = [&job](CMirrowenDlg& dlg) {
        // The typed name is used only while no list entry is selected.
        ui::ComboBox com(dlg.GetDlgItem(res::IDC_COMBO_COM).GetSafeHwnd());
        com.SetCurSel(-1);
        com.SetWindowText(job.port);
        dlg.SetDlgItemText(res::IDC_COMBO_BAUD, job.baud);
        dlg.SetDlgItemText(res::IDC_EDIT_IMAGE, job.image);
        dlg.CheckRadioButton(res::IDC_RADIO_SRAM, res::IDC_RADIO_QSPI,
                             job.target == ImageTarget::Sram ? res::IDC_RADIO_SRAM : res::IDC_RADIO_QSPI);
        PostClick(dlg, res::IDC_BUTTON_CONNECT);
    };
    hooks.connectHandled = [&outcome](CMirrowenDlg& dlg) {
        outcome.connected = dlg.IsConnected();
        outcome.connectError = dlg.LastConnectError();
        if (outcome.connected) {
            PostClick(dlg, res::IDC_BUTTON_UPLOAD);
        } else {
            PostClose(dlg);
        }
    };
    hooks.uploadHandled = [&outcome](CMirrowenDlg& dlg) {
        outcome.uploadResult = dlg.LastUploadResult();
        PostClose(dlg);
    };
    app.RunMainDialog([&hooks](CMirrowenDlg& dlg) { dlg.SetHooks(hooks); });
    return outcome;
}
