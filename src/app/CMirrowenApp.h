#pragma once

#include <functional>

#include "platform/ui/WinApp.h"

class CMirrowenDlg;

// The application object: runs the main dialog modally; the program ends when it ends.
// Exactly one exists while the user interface runs.
class CMirrowenApp : public platform::ui::WinApp {
public:
    CMirrowenApp();

    // Runs the main dialog as the main window until it ends; returns false, so that the
    // program ends afterwards.
    bool InitInstance() override;

    // Runs the main dialog like InitInstance; `prepare` is given the dialog before it opens
    // (to set hooks or the port list). Returns DoModal's result.
    int RunMainDialog(const std::function<void(CMirrowenDlg&)>& prepare);
};
