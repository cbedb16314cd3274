#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/ChildProcess.h"

namespace e2e {

// A file that shrinks while tolvane reads it, at a chosen moment rather than by chance: runs
// tolvane with args (the binary named by TOLVANE_BIN) under ptrace, and when it writes the
// loader's trace line "FW_IMG file (.img) \n" (the header has been read, the payload not yet)
// cuts image to shrinkTo bytes and lets it run on untraced.
struct ShrinkingImageRun {
    ChildResult result;
    bool traceAvailable = true; // false: this system does not let a test trace its child
    bool shrunk = false;        // the trace line came and the file was cut
};

ShrinkingImageRun RunTolvaneShrinkingImage(const std::vector<std::string>& args,
                                           const std::string& image, off_t shrinkTo);

} // namespace e2e
