#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/UploadRun.h"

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

// The same with any change of the files, made when tolvane writes traceLine to standard output
// (shrunk: what change returned). An image replaced when "SRAM Upload Mode! \n" is written
// is replaced before the upload has opened it.
ShrinkingImageRun RunTolvaneChangingFiles(const std::vector<std::string>& args,
                                          std::string_view traceLine,
                                          const std::function<bool()>& change);

} // namespace e2e
