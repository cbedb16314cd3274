// One exchange of the upload procedures: a block out, the device's four-byte answer back.
#include "app/CMirrowenDlg.h"
#include "serial/TransferState.h"

bool CMirrowenDlg::LinkUsable() const {
    const CComPort* port = g_pComPort;
    return port != nullptr && port->m_bOpen && !m_bUploadAborted;
}

bool CMirrowenDlg::SendBlock(const std::uint8_t* data, std::uint32_t length) {
    // Disconnect or the close command may have been handled while the procedure served the
    // window's messages; from then on nothing more goes out.
    if (!LinkUsable()) {
        return false;
    }
    DiscardStaleAnswers();
    if (WriteToDevice(data, length)) {
        g_bExpectResponse = 1;
    }
    return true;
}

void CMirrowenDlg::DiscardStaleAnswers() {
    g_bExpectResponse = 0;
    // A second answer, an answer that came after its time-out, line noise: none of it may be
    // taken for the answer to the next block.
    g_pComPort->DiscardInput();
    g_response.Clear();
    g_bAck = 0;
    g_bResponseReady = 0;
}

bool CMirrowenDlg::WriteToDevice(const std::uint8_t* data, std::uint32_t length) {
    if (g_pComPort->Write(data, length) != 0) {
        m_uploadPosition.bytesSent += length;
        return true;
    }
    // The line did not take the block (the device stopped reading, the adapter is gone): the
    // same ending as a block that was never answered, without waiting for the timer.
    AnswerMissing();
    return false;
}

int CMirrowenDlg::AwaitResponse() {
    ArmResponseTimer();
    const int result = WaitForResponse();
    DisarmResponseTimer();
    if (result != 0) {
        ++m_uploadPosition.answersAcknowledged;
    }
    return result;
}

