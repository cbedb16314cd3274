// The Upload command: checks, progress bar and progress thread, the procedure, the ending.
#include "app/CMirrowenDlg.h"
#include "app/ImageFileExists.h"
#include "platform/Trace.h"
#include "res/Resource.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// The trace banner. Its ideographic spaces (U+3000) are written in UTF-8.
constexpr const char* kBannerStars =
    "**************************************************************";
constexpr const char* kIdeographicSpaces21 =
    "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80"
    "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80"
    "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80";
constexpr const char* kIdeographicSpaces5 =
    "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80";

void PrintUploadBanner() {
    platform::TracePrintf("\n\n\n%s \n", kBannerStars);
    platform::TracePrintf("*%s[Upload]%s* \n", kIdeographicSpaces21, kIdeographicSpaces5);
    platform::TracePrintf("%s \n\n", kBannerStars);
}

} // namespace

void CMirrowenDlg::SetProgress(float value) {
    // Stored before the notification, so that a progress thread woken by it reads the new value.
    g_fProgress = value;
    m_progressThread.Notify();
}

void CMirrowenDlg::PrepareProgressBar() {
    // Takes back the grey that an earlier success left on the bar.
    m_progress.SetBarColor(kProgressGreen);
    m_progress.SetPos(0);
}

void CMirrowenDlg::OnBnClickedUpload() {
    // A click that reaches the handler while an upload runs (the button is disabled then, but
    // a posted click is still delivered) must not start a second upload inside the first.
    if (m_bUploadRunning) {
        return;
    }
    if (!ResetResponse()) {
        MessageBox("Please connect to device on serial port.", "Error",
                   platform::MB_OK | platform::MB_ICONWARNING);
        m_lastUploadResult.reset();
        m_lastUploadEnding = UploadEnding::NoPortOpen;
        if (m_hooks.uploadHandled) {
            m_hooks.uploadHandled(*this);
        }
        return;
    }
    m_bUploadRunning = true;
    m_bUploadAborted = false;
    m_lastUploadResult.reset();
    m_lastUploadEnding.reset();
    m_uploadPosition = {};

    GetDlgItem(res::IDC_BUTTON_BROWSE).EnableWindow(false);
    GetDlgItem(res::IDC_BUTTON_UPLOAD).EnableWindow(false);

    const std::string path = GetDlgItemText(res::IDC_EDIT_IMAGE);
    UploadEnding ending = UploadEnding::ImageMissing;
    if (!ImageFileExists(path)) {
        MessageBox("Image not exist. Please check the FW image path.", "Error",
                   platform::MB_OK | platform::MB_ICONWARNING);
    } else {
        SetProgress(0.0f);
        g_bActive = 1;
        g_bResponseReady = 0;
        PrepareProgressBar();

        g_pProgressThread = m_progressThread.Start(m_progress.GetSafeHwnd());
        if (g_pProgressThread == nullptr) {
            MessageBox("UI Error.", "Error", platform::MB_OK | platform::MB_ICONWARNING);
            ending = UploadEnding::NoProgressThread;
        } else {
            PrintUploadBanner();
            int result = 0;
            if (IsDlgButtonChecked(res::IDC_RADIO_SRAM) == ui::BST_CHECKED) {
                platform::TracePrintf("SRAM Upload Mode! \n");
                result = UploadToSram();
            } else {
                platform::TracePrintf("FLASH Upload Mode! \n");
                result = UploadToQspi();
            }
            m_lastUploadResult = result;
            ending = result == 0    ? UploadEnding::Failed
                     : result == -1 ? UploadEnding::ImageRefused
                                    : UploadEnding::Succeeded;
        }
    }

    PumpMessages();
    m_lastUploadEnding = ending;
    const bool success = ending == UploadEnding::Succeeded;
    SetProgress(success ? 1000.0f : 0.0f);
    m_progress.SetPos(success ? 1000 : 0);
    g_bActive = 0;
    m_progressThread.Notify();
    // Waits for the progress thread instead of a fixed short sleep: it has ended, and no
    // message of it is left, when this returns.
    m_progressThread.Join();
    g_pProgressThread = nullptr;

    if (ending == UploadEnding::Succeeded) {
        MessageBox("Firmware upload success !", "Info",
                   platform::MB_OK | platform::MB_ICONINFORMATION);
        m_progress.SetBarColor(kProgressGrey);
    } else if (ending == UploadEnding::Failed) {
        MessageBox("Upload failed. Please try again.", "Error",
                   platform::MB_OK | platform::MB_ICONWARNING);
    }
    GetDlgItem(res::IDC_BUTTON_BROWSE).EnableWindow(true);
    GetDlgItem(res::IDC_BUTTON_UPLOAD).EnableWindow(true);
    m_bUploadRunning = false;

    if (m_hooks.uploadHandled) {
        m_hooks.uploadHandled(*this);
    }
    if (m_bClosePending) {
        CloseNow();
    }
}
