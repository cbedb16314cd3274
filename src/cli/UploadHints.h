#pragma once

#include <string>

#include "cli/UploadTally.h"

namespace cli {

inline constexpr const char* kPortWentAwayLine =
    "tolvane: the port went away during the upload (unplugged?)";

// For an answer that came whole and did not acknowledge (a negative answer, or bytes that make
// no answer): "tolvane: the board answered exchange 2 of 3 (data, stream of 100000 bytes to
// 0x20000000) with 00 01 00 00, not an acknowledgement". exchanges: how many the plan has.
std::string DescribeRefusal(const UploadTally::Ended& refusal, std::size_t exchanges);

} // namespace cli
