#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

// Runs the built tolvane executable (env TOLVANE_BIN) in a folder and collects what it printed.
struct TolvaneRun {
    int exitCode = -1; // its exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// stdoutTo, when given, takes standard output instead (e.g. /dev/full); run.out is then empty.
// pendingSignal, when given, is blocked and pending as the program starts, as if it had come at
// once: the program takes it as soon as it watches for it. user, when given (the caller being
// root), is the user and group the program runs as.
inline TolvaneRun RunTolvane(const std::filesystem::path& folder,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& stdoutTo = {}, int pendingSignal = 0,
                             uid_t user = 0) {
    TolvaneRun run;
    const char* bin = std::getenv("TOLVANE_BIN");
    if (bin == nullptr) {
        run.err = "TOLVANE_BIN is not set";
        return run;
    }
    std::vector<std::string> argv{bin};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ChildOptions options;
    options.stdoutPath = stdoutTo.string();
    options.pendingSignal = pendingSignal;
    options.user = user;
    options.workingDirectory = folder;
    // These tests pin standard error whole, the progress and summary lines included.
    options.splitReport = false;
    // A generous bound for a command that hangs, never a timing expectation.
    const test_support::ChildResult result =
        test_support::RunChild(bin, argv, std::chrono::minutes(2), options);
    if (!result.started || result.timedOut) {
        run.err = result.err;
        return run;
    }
    run.exitCode = result.signal != 0 ? 128 + result.signal : result.exitCode;
    run.out = result.out;
    run.err = result.err;
    return run;
}
