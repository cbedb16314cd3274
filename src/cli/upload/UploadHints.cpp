#include "cli/upload/UploadHints.h"

#include <cstdio>

#include "app/CMirrowenDlg.h"
#include "cli/upload/UploadSummary.h"
#include "platform/UserMessage.h"

namespace cli {

std::string DescribeExchange(const UploadTally::Ended& ended, std::size_t exchanges) {
    const PlannedExchange& exchange = *ended.exchange;
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", static_cast<unsigned>(exchange.address));
    std::string what = exchange.phase + ", " + ExchangeKindName(exchange.kind);
    if (exchange.payloadBytes > 0) {
        what += " of " + WithThousands(exchange.payloadBytes) + " bytes to " + address;
    } else if (exchange.kind == ExchangeKind::LoadPacket) {
        what += std::string(" for ") + address;
    }
    return "exchange " + std::to_string(ended.index + 1) + " of " + std::to_string(exchanges) +
           " (" + what + ")";
}

std::string DescribeRefusal(const UploadTally::Ended& refusal, std::size_t exchanges) {
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02x %02x %02x %02x", refusal.answer.bytes[0],
                  refusal.answer.bytes[1], refusal.answer.bytes[2], refusal.answer.bytes[3]);
    return platform::Prefixed("the board answered ") + DescribeExchange(refusal, exchanges) +
           " with " + bytes + ", not an acknowledgement";
}

std::vector<std::string> DescribeUnanswered(const UploadTally::Ended& unanswered,
                                            std::size_t exchanges, bool nothingAnswered,
                                            const std::string& baud) {
    std::vector<std::string> lines;
    const std::string exchange = DescribeExchange(unanswered, exchanges);
    if (unanswered.written < unanswered.exchange->wireBytes) {
        lines.push_back(platform::Prefixed("the line stopped taking ") + exchange + " after " +
                        WithThousands(unanswered.written) + " bytes, so no answer could come");
    } else {
        lines.push_back(platform::Prefixed("the board did not answer ") + exchange + " within " +
                        std::to_string(CMirrowenDlg::kResponseTimeoutMs / 1000) + " s");
    }
    if (nothingAnswered) {
        lines.push_back(platform::Prefixed(
            "the board answered nothing at all: it may not be in its loader (reset it into the "
            "loader), an earlier upload may have been interrupted and left it waiting for the rest "
            "of that image (reset it), or the line's rate may not be the board's (--baud, now " +
            baud + ")"));
    }
    return lines;
}

} // namespace cli
