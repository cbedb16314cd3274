#pragma once

// Numbers of the program's resources and of the main dialog's controls.
namespace res {

enum ResourceId : int {
    IDD_ABOUTBOX = 100,        // dialog template of the about box
    IDS_ABOUTBOX = 101,        // text of the system-menu entry that opens the about box
    IDD_MIRROWEN_DIALOG = 102, // dialog template of the main window
    IDB_LOGO = 154,            // bitmap in the top left corner of the main window
    IDR_MAINFRAME = 155,       // the application icon
};

enum ControlId : int {
    IDC_COMBO_COM = 1000,
    IDC_BUTTON_SCAN = 1001,
    IDC_BUTTON_CONNECT = 1002,
    IDC_COMBO_BAUD = 1004,
    IDC_PROGRESS = 1010,
    IDC_BUTTON_UPLOAD = 1011,
    IDC_EDIT_IMAGE = 1016,
    IDC_BUTTON_BROWSE = 1018,
    IDC_GROUP_APPLICATION = 1043,
    IDC_RADIO_SRAM = 1085,
    IDC_RADIO_QSPI = 1086,
};

// System-menu command of the about entry; the low four bits stay free for the system's use.
constexpr unsigned IDM_ABOUTBOX = 0x0010;

} // namespace res
