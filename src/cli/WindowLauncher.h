#pragma once

#include <filesystem>
#include <optional>

namespace cli {

// The window program for a tolvane at `self`: beside it in the build tree, under
// ../libexec/tolvane when installed. Empty when neither exists. Linux only so far.
std::optional<std::filesystem::path> FindWindowProgram(const std::filesystem::path& self);

// `tolvane` without arguments: replaces this process with the window program. Returns only when
// that cannot be done, after saying why on standard error, with the usage exit status. On
// Windows, which has no window program yet, it always says so.
int LaunchWindow(char** argv);

} // namespace cli
