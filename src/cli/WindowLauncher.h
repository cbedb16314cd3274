#pragma once

#include <filesystem>
#include <optional>

namespace cli {

// The window program for a tolvane at `self`: beside it (the build tree, and Windows), under
// ../libexec/tolvane when installed on Linux. Empty when there is none.
std::optional<std::filesystem::path> FindWindowProgram(const std::filesystem::path& self);

// `tolvane` without arguments: starts the window program in this process's place (on Linux it
// replaces this process; on Windows it runs as a child, and its exit status is returned). When
// that cannot be done, says why on standard error and returns the usage exit status.
int LaunchWindow(char** argv);

} // namespace cli
