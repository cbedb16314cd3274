#include "transfer/SramUpload.h"

#include "platform/Trace.h"
#include "transfer/PacketExchange.h"
#include "transfer/Regions.h"
#include "transfer/UploadProcedure.h"

using platform::TracePrintf;

namespace {

void PrintLoadPacket(const UpdatePacket& packet) {
    TracePrintf("============================================================= \n");
    TracePrintf("sync : 0x%x\n", static_cast<unsigned>(packet.sync));
    TracePrintf("type : 0x%x\n", static_cast<unsigned>(packet.type));
    TracePrintf("addr : 0x%x\n", static_cast<unsigned>(packet.addr));
    TracePrintf("dwn_length : %d\n", static_cast<int>(packet.dwn_length));
    TracePrintf("app_length : %d\n", static_cast<int>(packet.app_length));
    TracePrintf("verify : 0x%x\n", static_cast<unsigned>(packet.verify));
    TracePrintf("============================================================= \n");
}

// The payload piece by piece, unanswered, then the one answer for all of it. False when the
// upload must end.
bool StreamPayload(UploadLink& link, UploadProcedure& run) {
    const ImageFile& image = run.Image();
    const float step = run.ProgressStep(kSramPieceSize);
    // The stream starts from a clear latch and answer. Answer bytes are not assembled while the
    // pieces go out (the latch stays disarmed); the stream is answered once, after the last byte
    // of its last piece, and what came before that byte is dropped just before it goes out.
    link.DiscardStaleAnswers();
    const std::vector<PayloadRange> pieces = SramPieces(image);
    bool written = true;
    int pieceIndex = 0;
    for (const PayloadRange& piece : pieces) {
        if (!link.LinkUsable()) {
            return false;
        }
        const auto bytes = image.payload.subspan(piece.offset, piece.size);
        written =
            &piece == &pieces.back() ? WriteAnsweredBlock(link, bytes) : link.WriteToDevice(bytes);
        if (!written) {
            break; // the refusal is in the latch: the wait below ends at once
        }
        TracePrintf("[SEND] [%d] data split %d k \n", pieceIndex, static_cast<int>(kSramPieceSize));
        ++pieceIndex;
        run.Advance(step);
        link.PumpMessages();
    }
    // The last piece is the block being answered.
    if (written) {
        link.ExpectResponse(true);
    }
    Response answer;
    const int waitResult = link.AwaitResponse(answer);
    PrintResponse("[RECV] response ack : %d , nak : %d , end : 0x%x \n", answer);
    return waitResult != 0;
}

} // namespace

int RunSramUpload(const UploadSetup& setup) {
    UploadProcedure run(setup, ImageTarget::Sram,
                        {"----- SRAM upload success \n", "----- SRAM upload fail \n",
                         "----- SRAM upload file fail \n"});
    if (!run.Open()) {
        return run.FailOnFile();
    }
    UploadLink& link = setup.link;
    UpdatePacket& packet = setup.packet;

    FillSramLoadPacket(packet, run.Image(), setup.crc);
    PrintLoadPacket(packet);
    if (!ExchangePacket(link, packet, "[SEND] update packet, send 20 byte \n",
                        "[RECV] response ack : %d , nak : %d \n")) {
        return run.Fail();
    }

    // The device prepares its memory.
    link.Settle(UploadProcedure::kSettleDelay);
    if (!link.LinkUsable() || !StreamPayload(link, run)) {
        return run.Fail();
    }

    packet.keep = kKeepNone;
    if (!WriteFinalPacket(link, packet, false)) {
        return run.Fail();
    }
    TracePrintf("----- SRAM Upload End \n");
    return run.Succeed();
}
