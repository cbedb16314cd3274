#include "res/MainDialogTemplate.h"

#include <array>

#include "platform/ui/Messages.h"
#include "res/Resource.h"

namespace res {

namespace {

namespace ui = platform::ui;
using ui::ControlClass;

constexpr std::array<ui::ControlTemplate, 15> kControls{{
    {ui::IDC_STATIC, ControlClass::Static, "COM Port ", 0, 54, 9, 35, 10,
     ui::SS_LEFT | ui::WS_GROUP},
    {IDC_COMBO_COM, ControlClass::ComboBox, "", 0, 87, 8, 41, 38,
     ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
    {IDC_BUTTON_CONNECT, ControlClass::Button, "Connect", 0, 237, 7, 48, 14,
     ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {IDC_BUTTON_BROWSE, ControlClass::Button, "...", 0, 221, 43, 16, 14,
     ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {IDC_PROGRESS, ControlClass::ProgressBar, "", 0, 7, 68, 278, 7, ui::PBS_SMOOTH},
    {ui::IDC_STATIC, ControlClass::Static, "FW Image :", 0, 14, 45, 37, 8,
     ui::SS_LEFT | ui::WS_GROUP},
    {IDC_EDIT_IMAGE, ControlClass::Edit, "", 0, 53, 44, 164, 13,
     ui::ES_LEFT | ui::WS_BORDER | ui::ES_AUTOHSCROLL | ui::WS_TABSTOP},
    {ui::IDC_STATIC, ControlClass::Static, "", IDB_LOGO, 7, 5, 40, 21,
     ui::SS_BITMAP | ui::SS_REALSIZEIMAGE},
    {IDC_BUTTON_SCAN, ControlClass::Button, "Scan", 0, 209, 7, 23, 14,
     ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {IDC_GROUP_APPLICATION, ControlClass::Button, " Application ", 0, 7, 33, 278, 31,
     ui::BS_GROUPBOX},
    {IDC_BUTTON_UPLOAD, ControlClass::Button, "Upload", 0, 241, 43, 37, 14,
     ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {ui::IDC_STATIC, ControlClass::Static, "BaudRate", 0, 132, 9, 29, 10,
     ui::SS_LEFT | ui::WS_GROUP},
    {IDC_COMBO_BAUD, ControlClass::ComboBox, "", 0, 163, 8, 41, 38,
     ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
    {IDC_RADIO_SRAM, ControlClass::Button, "SRAM", 0, 219, 24, 31, 10, ui::BS_AUTORADIOBUTTON},
    {IDC_RADIO_QSPI, ControlClass::Button, "QSPI", 0, 254, 24, 26, 10, ui::BS_AUTORADIOBUTTON},
}};

// Adding a string does not select it. The COM port box has no entry here, so the template leaves
// its list empty.
constexpr std::array<ui::DialogInitEntry, 1> kInitData{{
    {IDC_COMBO_BAUD, ui::CB_ADDSTRING, "230400"},
}};

} // namespace

const platform::ui::DialogTemplate& MainDialogTemplate() {
    static const ui::DialogTemplate dialogTemplate{
        IDD_MIRROWEN_DIALOG,
        " Dovrik Firmware Updater",
        ui::DS_SETFONT | ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_CAPTION |
            ui::WS_SYSMENU,
        ui::WS_EX_APPWINDOW,
        0,
        0,
        312,
        153,
        {"Segoe UI Symbol", 9, 400, false},
        kControls,
        kInitData,
    };
    return dialogTemplate;
}

} // namespace res
