#pragma once

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/TestDialog.h"

// The shared test dialog's controls laid out for real windows: a picture and a named label
// beside the controls, so that the wx tests can check where each kind of widget lands.
namespace wxtest {

using namespace uitest;

constexpr int kPicture = 900;
constexpr int kLabel = 1100;
constexpr int kBitmapId = 154;

inline constexpr ui::ControlTemplate kWindowControls[] = {
    {kLabel, ui::ControlClass::Static, "Port", 0, 54, 9, 30, 10, ui::SS_LEFT | ui::WS_GROUP},
    {kCombo, ui::ControlClass::ComboBox, "", 0, 87, 8, 41, 38,
     ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
    {kGo, ui::ControlClass::Button, "Go", 0, 237, 7, 48, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {kProgress, ui::ControlClass::ProgressBar, "", 0, 7, 68, 278, 7, ui::PBS_SMOOTH},
    {kEdit, ui::ControlClass::Edit, "", 0, 53, 44, 164, 13,
     ui::ES_AUTOHSCROLL | ui::WS_BORDER | ui::WS_TABSTOP},
    {kPicture, ui::ControlClass::Static, "", kBitmapId, 7, 5, 40, 21,
     ui::SS_BITMAP | ui::SS_REALSIZEIMAGE},
    {kGroup, ui::ControlClass::Button, " Target ", 0, 7, 33, 278, 31, ui::BS_GROUPBOX},
    {kRadioA, ui::ControlClass::Button, "A", 0, 219, 24, 31, 10, ui::BS_AUTORADIOBUTTON},
    {kRadioB, ui::ControlClass::Button, "B", 0, 254, 24, 26, 10, ui::BS_AUTORADIOBUTTON},
};

inline constexpr ui::DialogTemplate kWindowTemplate{
    .id = 102,
    .caption = " Test Window",
    .style = ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_CAPTION | ui::WS_SYSMENU,
    .exStyle = ui::WS_EX_APPWINDOW,
    .x = 0,
    .y = 0,
    .cx = 312,
    .cy = 153,
    .font = {"Segoe UI Symbol", 9, 400, false},
    .controls = kWindowControls,
    .initData = kTestInit,
};

} // namespace wxtest
