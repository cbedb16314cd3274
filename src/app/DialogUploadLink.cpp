// The main dialog as the upload procedures' link: the steps of one exchange on the transfer
// state, the response timer, the progress value and the upload's position.
#include <thread>

#include "app/CMirrowenDlg.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "transfer/QspiUpload.h"
#include "transfer/SramUpload.h"

int CMirrowenDlg::UploadToSram() {
    return RunSramUpload(UploadSetupFor());
}

int CMirrowenDlg::UploadToQspi() {
    return RunQspiUpload(UploadSetupFor());
}

UploadSetup CMirrowenDlg::UploadSetupFor() {
    // The port object outlives the upload: the close command defers its release until the
    // Upload command has returned.
    return {*this, *this, GetDlgItemText(res::IDC_EDIT_IMAGE), g_pComPort->m_updatePacket,
            *g_pCrc32};
}

void CMirrowenDlg::ImageLoaded(const ImageFile& image, ImageTarget target) {
    if (m_hooks.observer != nullptr) {
        m_hooks.observer->ImageLoaded(image, target);
    }
}

void CMirrowenDlg::ImageUnreadable(int error) {
    if (m_hooks.observer != nullptr) {
        m_hooks.observer->ImageUnreadable(error);
    }
}

bool CMirrowenDlg::LinkUsable() const {
    const CComPort* port = g_pComPort;
    return port != nullptr && port->m_bOpen && !m_bUploadAborted;
}

void CMirrowenDlg::DiscardStaleAnswers() {
    // A second answer, an answer that came after its time-out, line noise, bytes that came while
    // the block was going out: none of it may be taken for the answer to the block's last byte.
    DiscardReceivedBytes();
}

bool CMirrowenDlg::WriteToDevice(std::span<const std::uint8_t> bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (g_pComPort->Write(bytes.data(), length) != 0) {
        m_uploadPosition.bytesSent += length;
        if (m_hooks.observer != nullptr) {
            m_hooks.observer->Written(length);
        }
        return true;
    }
    // A stop cut the write short: the line is fine, and the close command the stop posted ends
    // the upload at the next wait. No Timeout box; the refusal only, so that the wait ends.
    if (g_pComPort->WritesStopped()) {
        // What the driver took before the stop still reaches the board, and the stop's count
        // says so.
        if (const std::size_t handed = g_pComPort->LastWriteHanded(); handed != 0) {
            m_uploadPosition.bytesSent += handed;
            if (m_hooks.observer != nullptr) {
                m_hooks.observer->Written(handed);
            }
        }
        ForceMissingAnswer();
        return false;
    }
    // The line did not take the block (the device stopped reading, the adapter is gone): the
    // same ending as a block that was never answered, without waiting for the timer.
    AnswerMissing();
    return false;
}

void CMirrowenDlg::ExpectResponse(bool expect) {
    g_bExpectResponse = expect ? 1 : 0;
}

int CMirrowenDlg::AwaitResponse(Response& answer) {
    ArmResponseTimer();
    const int result = WaitForResponse();
    DisarmResponseTimer();
    if (result != 0) {
        ++m_uploadPosition.answersAcknowledged;
    }
    for (std::size_t i = 0; i < Response::kSize; ++i) {
        answer.bytes[i] = g_response[i];
    }
    if (m_hooks.observer != nullptr) {
        m_hooks.observer->Answered(answer, result != 0);
    }
    return result;
}

void CMirrowenDlg::Settle(std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
}

float CMirrowenDlg::Progress() const {
    return g_fProgress;
}

void CMirrowenDlg::PumpMessages() {
    ::PumpMessages();
}

void CMirrowenDlg::FinalPacketWritten() {
    m_uploadPosition.finalPacketSent = true;
}
