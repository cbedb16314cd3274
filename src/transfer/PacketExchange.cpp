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
    g_bAck = 0;
    g_response.Clear();
    g_bExpectResponse = 0;
    // A block that does not reach the device shows up as a missing answer.
    WriteToDevice(data, length);
    g_bExpectResponse = 1;
    return true;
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

bool CMirrowenDlg::WriteToDevice(const std::uint8_t* data, std::uint32_t length) {
    if (g_pComPort->Write(data, length) == 0) {
        return false;
    }
    m_uploadPosition.bytesSent += length;
    return true;
}
