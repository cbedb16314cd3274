#pragma once

#include <cerrno>

// Exit statuses shared by all commands of the tolvane executable.
namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // a file could not be read or written
constexpr int kExitRefused = 2; // an image or an input file is not acceptable
constexpr int kExitUsage = 64;  // the command line is wrong (EX_USAGE)

// A file the command reads that does not exist is refused, as the upload refuses a missing
// image; any other error reading it is a failure.
constexpr int ExitStatusForReadError(int error) {
    return error == ENOENT ? kExitRefused : kExitFailure;
}

} // namespace cli
