/*
 * Runs the main dialog from a local object, which m_pMainWnd points to only while DoModal runs.
 */
#include "app/CMirrowenApp.h"

#include "app/CMirrowenDlg.h"

CMirrowenApp::CMirrowenApp() = default;

bool CMirrowenApp::InitInstance() {
    RunMainDialog({});
    return false;
}

int CMirrowenApp::RunMainDialog(const std::function<void(CMirrowenDlg&)>& prepare) {
    CMirrowenDlg dlg;
    // InitInstance passes an empty function, and calling that would throw.
    if (prepare) {
        prepare(dlg);
    }
    m_pMainWnd = &dlg;
    const int result = dlg.DoModal();
    // The dialog object goes away with this scope.
    m_pMainWnd = nullptr;
    return result;
}
