#include "platform/ui/win32/RunWindowApp.h"

#include "platform/ui/WinApp.h"
#include "platform/ui/win32/NativeDialogs.h"
#include "platform/ui/win32/Win32Backend.h"

namespace platform::ui::win32 {

int RunWindowApp(WinApp& app) {
    InitNativeControls();
    Win32Backend backend;
    InstallBackend(&backend);
    app.InitInstance();
    InstallBackend(nullptr);
    return 0;
}

} // namespace platform::ui::win32
