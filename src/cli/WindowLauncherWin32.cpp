#include "cli/WindowLauncher.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/ExitCodes.h"
#include "platform/UserMessage.h"
#include "platform/ui/Display.h"
#include "platform/win32/Win32Error.h"

namespace cli {

namespace {

constexpr const wchar_t* kWindowProgram = L"tolvane-window.exe";

std::filesystem::path ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // a long path: cut, try a larger buffer
    }
}

// The window program writes its trace to the standard output it is given: these, made
// inheritable (a GUI program gets none of its own).
void InheritStandardHandles(STARTUPINFOW& startup) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    HANDLE* targets[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE handle = ::GetStdHandle(ids[i]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
        *targets[i] = handle;
    }
}

} // namespace

std::optional<std::filesystem::path> FindWindowProgram(const std::filesystem::path& self) {
    const std::filesystem::path candidate = self.parent_path() / kWindowProgram;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
        return candidate.lexically_normal();
    }
    return std::nullopt;
}

// Windows cannot replace a process with another: the window program runs as a child that
// this one waits for, so that a console that started tolvane.exe gets its prompt back, and its
// exit status, only when the window is closed.
int LaunchWindow(char**) {
    const std::optional<std::filesystem::path> program = FindWindowProgram(ModulePath());
    if (!program) {
        platform::ui::ReportNoDisplay("tolvane-window.exe is not beside tolvane.exe");
        return kExitUsage;
    }
    std::wstring commandLine = L"\"" + program->wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    InheritStandardHandles(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program->c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process)) {
        const int error = platform::ErrnoFromWin32(::GetLastError());
        platform::WriteErrorMessage(
            "cannot start " +
            std::string(reinterpret_cast<const char*>(program->u8string().c_str())) + ": " +
            std::strerror(error));
        return kExitUsage;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kExitUsage;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

} // namespace cli
