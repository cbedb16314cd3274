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
    // The exchange starts from a clear latch and answer, also when the write fails before its
    // fence.
    link.DiscardStaleAnswers();
    // A write the line could not take leaves the latch holding a refusal.
    if (WriteAnsweredBlock(link, bytes)) {
        link.ExpectResponse(true);
    }
    return true;
}

bool WriteAnsweredBlock(UploadLink& link, std::span<const std::uint8_t> bytes) {
    // The device answers only once it has the last byte, so nothing received before that byte
    // goes out can be its answer: noise, a second answer, bytes sent while the block was on its
    // way. The rest of the block has left the host when the first write returns; what came until
    // then is dropped, and an answer as prompt as the device can give comes after the drop.
    if (bytes.size() > 1 && !link.WriteToDevice(bytes.first(bytes.size() - 1))) {
        return false;
    }
    link.DiscardStaleAnswers();
    return bytes.empty() || link.WriteToDevice(bytes.last(1));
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
    platform::TracePrintf(format, answer.Ack(), answer.Nak(), static_cast<unsigned>(answer.End()));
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
