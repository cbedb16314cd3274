#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The window tests' display and wx: set up once per test process. A private Xvfb server is
// started when Xvfb is installed, so that tests running side by side (ctest -j) never share
// windows, focus or the screen; without Xvfb the DISPLAY the tests were given is used.
namespace wxtest {

// True when wx is up on a display.
bool DisplayReady();
// Why there is no display (for the skip message).
const std::string& NoDisplayReason();

// Where test artifacts (screenshots) go: the build directory of these tests.
std::string ArtifactDir();

// ThreadSanitizer's suppressions for the desktop libraries' own threads (see the .cpp); a
// window program the tests start needs them as a file (TSAN_OPTIONS=suppressions=FILE).
extern const char* const kLibraryRaceSuppressions;
// LeakSanitizer's suppressions for the desktop libraries' caches, likewise.
extern const char* const kLibraryLeakSuppressions;

// TSAN_OPTIONS and LSAN_OPTIONS for a window program a test starts: what the tests were given,
// with the suppressions above written to files and named. Call before fork; setenv each in the
// child.
std::vector<std::pair<std::string, std::string>> ChildSanitizerOptions();

} // namespace wxtest

#define SKIP_WITHOUT_DISPLAY()                                                                     \
    do {                                                                                           \
        if (!wxtest::DisplayReady()) {                                                             \
            GTEST_SKIP() << "no X display: " << wxtest::NoDisplayReason();                         \
        }                                                                                          \
    } while (false)
