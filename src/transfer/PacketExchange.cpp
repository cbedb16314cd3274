#include "transfer/PacketExchange.h"

#include "platform/Trace.h"

namespace {

bool Exchange(UploadLink& link, std::span<const std::uint8_t> bytes, const UpdatePacket* packet,
              const char* sendTrace, const char* responseTrace) {
    if (!SendBlock(link, bytes)) {
        return false;
    }
    if (sendTrace != nullptr) {
        platform::TracePrintf(sendTrace, static_cast<unsigned>(packet->keep),
                              static_cast<unsigned>(packet->addr));
    }
    Response answer;
    const int waitResult = link.AwaitResponse(answer);
    PrintResponse(responseTrace, answer);
    return waitResult != 0;
}

} // namespace

bool SendBlock(UploadLink& link, std::span<const std::uint8_t> bytes) {
    // Disconnect or the close command may have been handled while the procedure served the
    // window's messages; from then on nothing more goes out.
    if (!link.LinkUsable()) {
        return false;
    }
    link.DiscardStaleAnswers();
    // A write the line could not take leaves the latch holding a refusal.
    if (link.WriteToDevice(bytes)) {
        link.ExpectResponse(true);
    }
    return true;
}

bool ExchangePacket(UploadLink& link, const UpdatePacket& packet, const char* sendTrace,
                    const char* responseTrace) {
    const auto bytes = packet.Encode();
    return Exchange(link, bytes, &packet, sendTrace, responseTrace);
}

bool ExchangeData(UploadLink& link, std::span<const std::uint8_t> bytes,
                  const char* responseTrace) {
    return Exchange(link, bytes, nullptr, nullptr, responseTrace);
}

void PrintResponse(const char* format, const Response& answer) {
    platform::TracePrintf(format, answer.ack(), answer.nak(), static_cast<unsigned>(answer.end()));
}

bool WriteFinalPacket(UploadLink& link, const UpdatePacket& packet, bool lateReplyCollected) {
    if (!link.LinkUsable()) {
        return false;
    }
    if (lateReplyCollected) {
        link.ExpectResponse(false);
    }
    const auto bytes = packet.Encode();
    if (!link.WriteToDevice(bytes)) {
        return false;
    }
    link.FinalPacketWritten();
    if (lateReplyCollected) {
        link.ExpectResponse(true);
    }
    return true;
}
