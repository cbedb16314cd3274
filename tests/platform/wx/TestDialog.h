/*
 * Supplies two constant dialog templates and a dialog class that turns the events reaching it into
 * lines of text. The message map routes commands, notifications and private messages to handlers,
 * which append to one shared log, so a test can check both which events came and in what order.
 * Two optional callbacks let a test run its own code from inside a handler, for example to open a
 * second dialog from the owned template while the first one is still handling a message.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/Messages.h"

// A small dialog shaped like the application's, whose handlers log what reaches them.
namespace wxtest {

namespace ui = platform::ui;

constexpr int kPicture = 900;
constexpr int kCombo = 1000;
constexpr int kGo = 1002;
constexpr int kProgress = 1010;
constexpr int kEdit = 1016;
constexpr int kGroup = 1043;
constexpr int kRadioA = 1085;
constexpr int kRadioB = 1086;
constexpr int kLabel = 1100;
// The low four bits must stay clear, because OnSysCommand masks them off before it compares.
constexpr ui::UINT kAboutCommand = 0x0010;
// Both messages lie above 0x8000, where Windows' numbering starts the range for an application's
// own messages.
constexpr ui::UINT WM_APP_PING = 0x8001;
constexpr ui::UINT WM_APP_RUN = 0x8002;
constexpr int kIconId = 155;
constexpr int kBitmapId = 154;

// Each row gives id, class, text, image id (0 for none), x, y, width, height and style. The Go
// button, for instance, stands at 237, 7 and is 48 by 14.
inline constexpr ui::ControlTemplate kControls[] = {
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

// Fills the combo box with a single entry, so a test that chooses from the list has just the index
// 0 to pick.
inline constexpr ui::DialogInitEntry kInitData[] = {{kCombo, ui::CB_ADDSTRING, "230400"}};

inline constexpr ui::DialogTemplate kTemplate{
    .id = 102,
    .caption = " Test Window",
    .style = ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_CAPTION | ui::WS_SYSMENU,
    .exStyle = ui::WS_EX_APPWINDOW,
    .x = 0,
    .y = 0,
    .cx = 312,
    .cy = 153,
    .font = {"Segoe UI Symbol", 9, 400, false},
    .controls = kControls,
    .initData = kInitData,
};

inline constexpr ui::ControlTemplate kOwnedControls[] = {
    {ui::IDC_STATIC, ui::ControlClass::Static, "", kIconId, 14, 14, 20, 20, ui::SS_ICON},
    {ui::IDOK, ui::ControlClass::Button, "OK", 0, 113, 41, 50, 14,
     ui::BS_DEFPUSHBUTTON | ui::WS_GROUP | ui::WS_TABSTOP},
};

// Unlike kTemplate it leaves out WS_VISIBLE and the position, and it has no initial control data.
// To use it, pass it to TestDialog's constructor, with the owning window as parent.
inline constexpr ui::DialogTemplate kOwnedTemplate{
    .id = 100,
    .caption = "Owned",
    .style = ui::DS_MODALFRAME | ui::DS_SHELLFONT | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU,
    .cx = 170,
    .cy = 62,
    .font = {"MS Shell Dlg", 9, 400, false},
    .controls = kOwnedControls,
    .initData = {},
};

class TestDialog : public ui::Dialog {
public:
    explicit TestDialog(const ui::DialogTemplate& t = kTemplate, ui::Window* parent = nullptr)
        : Dialog(t, parent) {}

    // Grows in the order of arrival and is not cleared here, so a test that wants only later
    // events must clear it itself.
    std::vector<std::string> log;
    // The answer to colour requests: none (system colours) or a brush.
    ui::Brush brush = ui::Brush::Solid(ui::RGB(255, 255, 255));
    // Runs on the about command instead of logging only.
    std::function<void()> onAbout;
    // Runs when WM_APP_RUN arrives: work a handler does (open a box, a file dialog).
    std::function<void()> onRun;

    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        // Logged after the base class has done its part, so "init" follows anything that the
        // set-up itself makes the handlers log.
        log.push_back("init");
        return true;
    }
    void OnOK() override {
        // Logged before the base call, so the entry stands ahead of anything logged while the base
        // class handles the button. OnCancel keeps the same order.
        log.push_back("ok");
        Dialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("cancel");
        Dialog::OnCancel();
    }

    void OnSysCommand(ui::UINT id, ui::LPARAM lParam) {
        log.push_back("syscommand " + std::to_string(id));
        // The log gets the full id, but the comparison drops the low four bits: 0x0012 is logged
        // as "syscommand 18" and still matches 0x0010. The about command stays here even when no
        // callback is set; other commands go on to the base class.
        if ((id & 0xFFF0u) == kAboutCommand) {
            if (onAbout) {
                onAbout();
            }
        } else {
            Dialog::OnSysCommand(id, lParam);
        }
    }
    void OnTimer(ui::UINT_PTR id) { log.push_back("timer " + std::to_string(id)); }
    void OnGo() { log.push_back("clicked Go"); }
    void OnRadioB() { log.push_back("clicked B"); }
    // Logs the position in the list and not the text, so choosing "230400" from the initial data
    // gives "chosen 0".
    void OnComboChosen() { log.push_back("chosen " + std::to_string(ui::ComboBox(GetDlgItem(kCombo).GetSafeHwnd()).GetCurSel())); }
    void OnEditChanged() { log.push_back("edit " + GetDlgItemText(kEdit)); }
    ui::LRESULT OnPing(ui::WPARAM w, ui::LPARAM) {
        log.push_back("ping " + std::to_string(w));
        // The answer depends on the input, 41 giving 42, so a sender can tell that its own message
        // was handled and that the result came back.
        return static_cast<ui::LRESULT>(w) + 1;
    }
    ui::LRESULT OnRun(ui::WPARAM, ui::LPARAM) {
        // Logged before the callback, which may run a nested loop: whatever that logs then comes
        // after "run".
        log.push_back("run");
        if (onRun) {
            onRun();
        }
        return 0;
    }
    // The same brush answers every request, whichever control or colour type asks for it.
    ui::HBRUSH OnCtlColor(ui::DeviceContext*, ui::Window*, ui::UINT) { return brush; }

protected:
    const ui::MessageMapBase* GetMessageMap() const override {
        // Built at the first call and shared by all instances, so the returned pointer stays
        // valid. The entries hold member pointers, not objects. Radio button A has no entry, so a
        // click on it logs nothing, while OnOK, OnCancel and OnInitDialog are reached as virtual
        // functions and need none.
        static const ui::MessageMap<TestDialog> map{
            ui::OnSysCommand(&TestDialog::OnSysCommand),
            ui::OnTimer(&TestDialog::OnTimer),
            ui::OnCtlColor(&TestDialog::OnCtlColor),
            ui::OnBnClicked(kGo, &TestDialog::OnGo),
            ui::OnBnClicked(kRadioB, &TestDialog::OnRadioB),
            ui::OnControl(ui::CBN_SELCHANGE, kCombo, &TestDialog::OnComboChosen),
            ui::OnControl(ui::EN_CHANGE, kEdit, &TestDialog::OnEditChanged),
            ui::OnMessage(WM_APP_PING, &TestDialog::OnPing),
            ui::OnMessage(WM_APP_RUN, &TestDialog::OnRun),
        };
        return &map;
    }
};

} // namespace wxtest
