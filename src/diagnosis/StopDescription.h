#pragma once

#include <string>
#include <string_view>

#include "app/UploadJob.h"

namespace cli {

// The line added to a failed upload's message when the board may still be waiting for the
// rest of the image.
inline constexpr std::string_view kBoardMayWaitText =
    "the board may still be waiting for the rest of the image: reset it before the next upload";

// What is said when a stop signal (SIGINT, SIGTERM, SIGHUP) ended the run: where the upload
// stopped and, when the board may be left waiting, that it must be reset. One line beginning
// "tolvane: ", no line feed.
std::string DescribeStop(int signal, const UploadJobOutcome& outcome);

} // namespace cli
