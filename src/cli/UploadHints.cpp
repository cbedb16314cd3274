#include "cli/UploadHints.h"

#include <cstdio>

namespace cli {

std::string DescribeRefusal(const UploadTally::Ended& refusal, std::size_t exchanges) {
    const PlannedExchange& exchange = *refusal.exchange;
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", static_cast<unsigned>(exchange.address));
    std::string what = exchange.phase + ", " + ExchangeKindName(exchange.kind);
    // A load packet carries no payload and reads "load, packet for 0x20000000"; a loop exit names
    // no address: "end, loop-exit".
    if (exchange.payloadBytes > 0) {
        what += " of " + std::to_string(exchange.payloadBytes) + " bytes to " + address;
    } else if (exchange.kind == ExchangeKind::LoadPacket) {
        what += std::string(" for ") + address;
    }
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02x %02x %02x %02x", refusal.answer.bytes[0],
                  refusal.answer.bytes[1], refusal.answer.bytes[2], refusal.answer.bytes[3]);
    return "tolvane: the board answered exchange " + std::to_string(refusal.index + 1) + " of " +
           std::to_string(exchanges) + " (" + what + ") with " + bytes + ", not an acknowledgement";
}

} // namespace cli
