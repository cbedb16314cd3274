// The response timer: bounds every wait for an answer and turns a missing one into a refusal.
#include "app/CMirrowenDlg.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

void CMirrowenDlg::ArmResponseTimer() {
    SetTimer(kResponseTimerId, kResponseTimeoutMs);
}

void CMirrowenDlg::DisarmResponseTimer() {
    KillTimer(kResponseTimerId);
}

void CMirrowenDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kResponseTimerId) {
        // Killed first, so that it cannot fire again while its box is open.
        KillTimer(kResponseTimerId);
        AnswerMissing();
    }
    Dialog::OnTimer(nIDEvent);
}

void CMirrowenDlg::AnswerMissing() {
    MessageBox(
        "1. Disconnect the COM port\r\n2. Remove the USB cable\r\n3. Re-connect your Dovrik and PC "
        "\r\n3. Please try again",
        "Timeout", platform::MB_OK | platform::MB_ICONERROR);
    ForceMissingAnswer();
}

void CMirrowenDlg::ForceMissingAnswer() {
    // The ack before the latch: the pending wait returns 0 even if an answer came while the
    // box was open.
    g_bAck = 0;
    g_bResponseReady = 1;
    g_bExpectResponse = 0;
}
