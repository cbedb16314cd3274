/*
 * Holds the process-wide pointer to the application object, which the first one constructed claims
 * and its destructor clears.
 */
#include "platform/ui/WinApp.h"

#include <atomic>

namespace platform::ui {

namespace {
std::atomic<WinApp*> g_app{nullptr};
} // namespace

WinApp::WinApp(std::string_view appName) : appName_(appName) {
    WinApp* none = nullptr;
    g_app.compare_exchange_strong(none, this);
}

WinApp::~WinApp() {
    // The exchange succeeds for the registered object alone, so destroying another leaves the
    // pointer.
    WinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

bool WinApp::InitInstance() {
    return true;
}

WinApp* AfxGetApp() {
    return g_app.load();
}

Window* AfxGetMainWnd() {
    WinApp* app = g_app.load();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

} // namespace platform::ui
