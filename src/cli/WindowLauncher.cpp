#include "cli/WindowLauncher.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "cli/ExitCodes.h"

namespace cli {

namespace {

constexpr const char* kWindowProgram = "tolvane-window";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<std::filesystem::path> FindWindowProgram(const std::filesystem::path& self) {
    const std::filesystem::path dir = self.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / kWindowProgram, dir / TOLVANE_LIBEXEC_FROM_BIN / kWindowProgram}) {
        if (IsExecutableFile(candidate)) {
            return candidate.lexically_normal();
        }
    }
    return std::nullopt;
}

int LaunchWindow(char** argv) {
    // Checked here as well as in the window program, so that a machine without a desktop gets
    // the answer without loading the desktop libraries.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        std::fputs("tolvane: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are "
                   "not set).\n"
                   "Upload from the command line instead: tolvane upload --help\n",
                   stderr);
        return kExitUsage;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::optional<std::filesystem::path> program =
        error ? std::nullopt : FindWindowProgram(self);
    if (!program) {
        std::fprintf(stderr,
                     "tolvane: cannot open the window: %s is not installed beside tolvane.\n"
                     "Upload from the command line instead: tolvane upload --help\n",
                     kWindowProgram);
        return kExitUsage;
    }
    argv[0] = const_cast<char*>(program->c_str());
    ::execv(program->c_str(), argv);
    std::fprintf(stderr, "tolvane: cannot start %s: %s\n", program->c_str(), std::strerror(errno));
    return kExitUsage;
}

} // namespace cli
