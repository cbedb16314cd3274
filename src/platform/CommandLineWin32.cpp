#include "platform/CommandLine.h"

#include "platform/win32/WideText.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

CommandLine::CommandLine(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Out of memory at start-up: the code page's arguments are all there is.
        storage_.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) {
            storage_.push_back(NarrowToUtf8(wide[i]));
        }
        ::LocalFree(wide);
    }
    for (std::string& argument : storage_) {
        pointers_.push_back(argument.data());
    }
    pointers_.push_back(nullptr);
}

} // namespace platform
