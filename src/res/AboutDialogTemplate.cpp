#include "res/AboutDialogTemplate.h"

#include <array>

#include "platform/ui/Messages.h"
#include "res/Resource.h"

namespace res {

namespace {

namespace ui = platform::ui;
using ui::ControlClass;

constexpr std::array<ui::ControlTemplate, 4> kControls{{
    {ui::IDC_STATIC, ControlClass::Static, "", IDR_MAINFRAME, 14, 14, 20, 20, ui::SS_ICON},
    {ui::IDC_STATIC, ControlClass::Static, "Dovrik Tolvane, Version 2.0", 0, 42, 14, 114, 8,
     ui::SS_LEFT | ui::SS_NOPREFIX | ui::WS_GROUP},
    {ui::IDC_STATIC, ControlClass::Static, "Firmware uploader for Dovrik", 0, 42, 26, 114, 8,
     ui::SS_LEFT | ui::WS_GROUP},
    {ui::IDOK, ControlClass::Button, "OK", 0, 113, 41, 50, 14,
     ui::BS_DEFPUSHBUTTON | ui::WS_GROUP | ui::WS_TABSTOP},
}};

} // namespace

const platform::ui::DialogTemplate& AboutDialogTemplate() {
    static const ui::DialogTemplate dialogTemplate{
        IDD_ABOUTBOX,
        "Tolvane Info",
        ui::DS_SHELLFONT | ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU,
        0,
        0,
        0,
        170,
        62,
        {"MS Shell Dlg", 9, 400, false},
        kControls,
        {},
    };
    return dialogTemplate;
}

} // namespace res
