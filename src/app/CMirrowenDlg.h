#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgressThread.h"
#include "app/UploadEnding.h"
#include "app/UploadObserver.h"
#include "app/UploadPosition.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "transfer/UploadLink.h"

// The main window: port selection and connection, the image path, the target memory and the
// Upload command with its progress bar. Its handlers run on the thread that runs DoModal; an
// upload runs inside the Upload handler and serves the window's messages while it waits.
//
// The dialog is the upload procedures' link: it writes through the port object, waits for the
// answers under its response timer and shows the progress.
class CAboutDlg;

class CMirrowenDlg : public platform::ui::Dialog, private UploadLink {
public:
    using UINT = platform::ui::UINT;
    using UINT_PTR = platform::ui::UINT_PTR;
    using LPARAM = platform::ui::LPARAM;
    using HBRUSH = platform::ui::HBRUSH;
    using HCURSOR = platform::ui::HCURSOR;
    using HICON = platform::ui::HICON;

    // Window timer that bounds every wait for a response.
    static constexpr UINT_PTR kResponseTimerId = 2;
    static constexpr UINT kResponseTimeoutMs = 3000;

    explicit CMirrowenDlg(platform::ui::Window* pParent = nullptr);
    ~CMirrowenDlg() override;

    // The upload procedures: load the image named by the path edit box, send it, and return
    // 1 (everything acknowledged), 0 (an answer was negative or missing, or the link went away)
    // or -1 (the image did not open or was refused; its message has been shown).
    int UploadToSram();
    int UploadToQspi();

    // --- For callers that drive the dialog without a user (the command line, tests).

    // Where ScanComPorts takes the port names from; platform::ListSerialPorts by default.
    using PortLister = std::function<std::vector<std::string>()>;
    void SetPortLister(PortLister lister);

    // Called on the dialog's thread. Each may post messages to the dialog (clicks, the close
    // command); they are handled after the hook returns.
    struct Hooks {
        // At the end of OnInitDialog: the controls are filled, the queue not yet served.
        std::function<void(CMirrowenDlg&)> initialized;
        // When a click of Connect/Disconnect has been handled.
        std::function<void(CMirrowenDlg&)> connectHandled;
        // When a click of Upload has been handled, whatever its outcome (see LastUploadResult).
        std::function<void(CMirrowenDlg&)> uploadHandled;
        // Told of every write the line takes and every answer during an upload; must outlive
        // the dialog's run.
        UploadObserver* observer = nullptr;
    };
    void SetHooks(Hooks hooks);

    // The Connect button reads "Disconnect": the port is open.
    bool IsConnected() const;
    // The result of the last upload procedure that ran (1, 0 or -1); nothing while none has
    // run, or when the last Upload click ended before a procedure ran (no open port, no file
    // at the path, no progress thread).
    std::optional<int> LastUploadResult() const { return m_lastUploadResult; }
    // How the last handled click of Upload ended; nothing before the first.
    std::optional<UploadEnding> LastUploadEnding() const { return m_lastUploadEnding; }
    // Why the last Connect failed to open the port (success when it did not fail, or when the
    // port name was empty and nothing was tried).
    const platform::Status& LastConnectError() const { return m_lastConnectError; }
    // How far the running or last upload got on the line; reset when an upload starts.
    const UploadPosition& LastUploadPosition() const { return m_uploadPosition; }

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    const platform::ui::MessageMapBase* GetMessageMap() const override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnDestroy();
    HCURSOR OnQueryDragIcon();
    HBRUSH OnCtlColor(platform::ui::DeviceContext* pDC, platform::ui::Window* pWnd, UINT nCtlColor);
    void OnTimer(UINT_PTR nIDEvent);
    void OnBnClickedScan();
    void OnBnClickedConnect();
    void OnBnClickedBrowse();
    void OnBnClickedUpload();

private:
    void ScanComPorts();
    void RedrawControlArea(const platform::ui::Window& control);
    std::string BrowseImageFile();
    void PrepareProgressBar();
    void CloseNow();

    // Response timer of one exchange.
    void ArmResponseTimer();
    void DisarmResponseTimer();
    // A missing answer: shows the Timeout box and ends the pending wait with a refusal.
    void AnswerMissing();
    // The refusal alone, without the box.
    void ForceMissingAnswer();
    // What the upload procedures work with: this dialog as their link, its image path, the
    // port's update packet.
    UploadSetup UploadSetupFor();

    // The upload procedures' link (see UploadLink); the image's news goes to the observer.
    void ImageLoaded(const ImageFile& image, ImageTarget target) override;
    void ImageUnreadable(int error) override;
    bool LinkUsable() const override;
    void DiscardStaleAnswers() override;
    // Counts what the line took in the upload's position; a write the line cannot finish
    // counts as a missing answer at once (AnswerMissing); one that a stop cut short, as a
    // refusal without the box.
    bool WriteToDevice(std::span<const std::uint8_t> bytes) override;
    void ExpectResponse(bool expect) override;
    int AwaitResponse(Response& answer) override;
    void Settle(std::chrono::milliseconds delay) override;
    float Progress() const override;
    // Sets g_fProgress and lets the progress thread see it at once.
    void SetProgress(float value) override;
    void PumpMessages() override;
    void FinalPacketWritten() override;

    // Members the window works with, in the order the controls are bound.
    HICON m_hIcon;
    platform::ui::ComboBox m_comboCom;
    platform::ui::ComboBox m_comboBaud;
    platform::ui::ProgressBar m_progress;
    platform::ui::Button m_btnConnect;
    HBRUSH m_brush;

    // An Upload command is running (its handler is on the stack).
    bool m_bUploadRunning = false;
    // Disconnect or the close command was handled during the running upload.
    bool m_bUploadAborted = false;
    // The close command came during an upload; the rest of it runs when the upload returns.
    bool m_bClosePending = false;
    ProgressThread m_progressThread;
    // The about box while it is open.
    CAboutDlg* m_pAboutDlg = nullptr;

    std::optional<int> m_lastUploadResult;
    std::optional<UploadEnding> m_lastUploadEnding;
    UploadPosition m_uploadPosition;
    platform::Status m_lastConnectError;
    PortLister m_portLister;
    Hooks m_hooks;
};
