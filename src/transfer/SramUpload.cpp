// The SRAM upload: one load packet for the whole payload, the payload in pieces of 4096
// bytes without answers between them, one answer for all, then the final packet.
#include <chrono>
#include <optional>
#include <thread>

#include "app/CMirrowenDlg.h"
#include "platform/Trace.h"
#include "res/Resource.h"
#include "serial/TransferState.h"
#include "transfer/ImageFile.h"
#include "transfer/Regions.h"

using platform::TracePrintf;

namespace {

constexpr std::chrono::milliseconds kSettleDelay{500};

} // namespace

int CMirrowenDlg::UploadToSram() {
    std::optional<ImageFile> image = LoadImageFile(GetDlgItemText(res::IDC_EDIT_IMAGE), ImageTarget::Sram, *this);

    const auto end = [&](float progress, const char* trace, int result) {
        SetProgress(progress);
        PumpMessages();
        image.reset();
        TracePrintf("%s", trace);
        return result;
    };
    const auto fail = [&] { return end(0.0f, "----- SRAM upload fail \n", 0); };

    if (!image) {
        return end(0.0f, "----- SRAM upload file fail \n", -1);
    }
    // The port object outlives the upload: the close command defers its release until the
    // Upload command has returned.
    UpdatePacket& packet = g_pComPort->m_updatePacket;
    packet = UpdatePacket{};

    SetProgress(20.0f);
    PumpMessages();

    const std::uint32_t downloadLength = image->dwn_length;
    const float progressStep =
        downloadLength < kSramPieceSize ? 980.0f : 980.0f / static_cast<float>(downloadLength / kSramPieceSize);

    FillSramLoadPacket(packet, *image, *g_pCrc32);
    TracePrintf("============================================================= \n");
    TracePrintf("sync : 0x%x\n", static_cast<unsigned>(packet.sync));
    TracePrintf("type : 0x%x\n", static_cast<unsigned>(packet.type));
    TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
    TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
    TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
    TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
    TracePrintf("============================================================= \n");

    const auto loadPacket = packet.Encode();
    if (!SendBlock(loadPacket.data(), UpdatePacket::kSize)) {
        return fail();
    }
    TracePrintf("[SEND] update packet, send 20 byte \n");
    int waitResult = AwaitResponse();
    TracePrintf("[RECV] response ack : %d , nak : %d \n", g_response[0], g_response[1]);
    if (waitResult == 0) {
        return fail();
    }

    // The device needs time to prepare its memory; the window is not served meanwhile.
    std::this_thread::sleep_for(kSettleDelay);
    if (!LinkUsable()) {
        return fail();
    }
    // Only bytes that follow the first piece can answer the stream. Answer bytes are not
    // assembled while the pieces go out; they wait in the receive buffer, and an answer that
    // comes before the latch is armed below is kept there.
    DiscardStaleAnswers();

    bool written = true;
    int pieceIndex = 0;
    for (const PayloadRange& piece : SramPieces(*image)) {
        if (!LinkUsable()) {
            return fail();
        }
        written = WriteToDevice(image->payload.data() + piece.offset, piece.size);
        if (!written) {
            // The refusal is in the latch: the wait below ends at once.
            break;
        }
        TracePrintf("[SEND] [%d] data split %d k \n", pieceIndex, static_cast<int>(kSramPieceSize));
        ++pieceIndex;
        SetProgress(g_fProgress + progressStep);
        PumpMessages();
    }

    // The last piece is the block being answered.
    if (written) {
        g_bExpectResponse = 1;
    }
    waitResult = AwaitResponse();
    TracePrintf("[RECV] response ack : %d , nak : %d , end : 0x%x \n", g_response[0], g_response[1],
                static_cast<unsigned>(g_response[3]));
    if (waitResult == 0) {
        return fail();
    }

    packet.keep = kKeepNone;
    if (!LinkUsable()) {
        return fail();
    }
    const auto finalPacket = packet.Encode();
    if (!WriteToDevice(finalPacket.data(), UpdatePacket::kSize)) {
        return fail();
    }
    m_uploadPosition.finalPacketSent = true;
    TracePrintf("----- SRAM Upload End \n");

    return end(1000.0f, "----- SRAM upload success \n", 1);
}
