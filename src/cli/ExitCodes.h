#pragma once

// Exit statuses shared by all commands of the tolvane executable.
namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // a file could not be read or written
constexpr int kExitRefused = 2; // an image or an input file is not acceptable
constexpr int kExitUsage = 64;  // the command line is wrong (EX_USAGE)

} // namespace cli
