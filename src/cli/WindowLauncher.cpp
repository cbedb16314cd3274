#include "cli/WindowLauncher.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "cli/ExitCodes.h"
#include "platform/UserMessage.h"
#include "platform/ui/Display.h"

namespace cli {

namespace {

constexpr const char* kWindowProgram = "tolvane-window";

bool IsExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // X_OK alone also passes for a directory that may be searched, hence the test for a regular
    // file. With the error_code overload a missing path gives false instead of an exception.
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
    if (!platform::ui::HasDisplay()) {
        platform::ui::ReportNoDisplay("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
        return kExitUsage;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::optional<std::filesystem::path> program =
        error ? std::nullopt : FindWindowProgram(self);
    if (!program) {
        platform::ui::ReportNoDisplay("tolvane-window is not installed beside tolvane");
        return kExitUsage;
    }
    argv[0] = const_cast<char*>(program->c_str());
    ::execv(program->c_str(), argv);
    const int failure = errno;
    platform::WriteErrorMessage("cannot start " + program->string() + ": " +
                                std::strerror(failure));
    return kExitUsage;
}

} // namespace cli
