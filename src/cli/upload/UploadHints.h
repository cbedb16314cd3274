#pragma once

#include <string>
#include <vector>

#include "cli/upload/UploadTally.h"

namespace cli {

// "exchange 2 of 3 (data, stream of 100,000 bytes to 0x20000000)". exchanges: how many the
// plan has.
std::string DescribeExchange(const UploadTally::Ended& ended, std::size_t exchanges);

// For an answer that came whole and did not acknowledge (a negative answer, or bytes that make
// no answer): "tolvane: the board answered exchange 2 of 3 (data, stream of 100,000 bytes to
// 0x20000000) with 00 01 00 00, not an acknowledgement".
std::string DescribeRefusal(const UploadTally::Ended& refusal, std::size_t exchanges);

// For an answer that never came (the Timeout box): which exchange waited in vain, or how much of
// it the line took when it did not take all; when the board had answered nothing at all, a
// second line with the likely causes. Lines begin "tolvane: ", without line feeds.
std::vector<std::string> DescribeUnanswered(const UploadTally::Ended& unanswered,
                                            std::size_t exchanges, bool nothingAnswered,
                                            const std::string& baud);

} // namespace cli
