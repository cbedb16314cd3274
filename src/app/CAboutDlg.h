#pragma once

#include "platform/ui/Dialog.h"

// The about box, opened from the main window's system menu. It keeps the base dialog's
// opening, OK and Cancel processing.
class CAboutDlg : public platform::ui::Dialog {
public:
    CAboutDlg();

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;
};
