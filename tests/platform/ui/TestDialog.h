/*
 * Holds the control ids, templates and dialog class that the window tests share. A message reaches
 * TestDialog through its message map, and many handlers append a line to log, so that a test can
 * check what ran, how often and in what order. Tests add work of their own through callbacks:
 * OnInitDialog posts whenOpen to the queue, so it runs from the modal loop and not during
 * creation, while onAbout and onRun run inside the handler of their message. DoDataExchange ties
 * the control members to the controls by id.
 */
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"

// The dialog that the window layer's tests run, on the headless and on the wx back end.
namespace uitest {

namespace ui = platform::ui;

constexpr int kCombo = 1000;
constexpr int kScan = 1001;
constexpr int kGo = 1002;
constexpr int kProgress = 1010;
constexpr int kEdit = 1016;
constexpr int kGroup = 1043;
constexpr int kRadioA = 1085;
constexpr int kRadioB = 1086;
constexpr int kRadioC = 1087;
// The low four bits are zero because OnSysCommand masks them off before it compares.
constexpr ui::UINT kAboutCommand = 0x0010;
// OnTimer kills this timer at its first message; other ids go on until a test kills them.
constexpr ui::UINT_PTR kOneShotTimer = 2;
// Windows leaves the range from 0x8000 to applications, so these two do not collide with system
// messages.
constexpr ui::UINT WM_APP_PING = 0x8001;
constexpr ui::UINT WM_APP_RUN = 0x8002;
constexpr int kIcon = 155;

// After the text come the image id (0 for none), position, size and style. A radio group runs from
// one WS_GROUP control to the next: the Memory label opens the group of A and B, and C starts a
// new one, so choosing A clears B but leaves C alone.
inline constexpr ui::ControlTemplate kTestControls[] = {
    {ui::IDC_STATIC, ui::ControlClass::Static, "Port", 0, 10, 9, 30, 10,
     ui::SS_LEFT | ui::WS_GROUP},
    {kCombo, ui::ControlClass::ComboBox, "", 0, 44, 8, 41, 38,
     ui::CBS_DROPDOWN | ui::WS_VSCROLL | ui::WS_TABSTOP},
    {kScan, ui::ControlClass::Button, "Scan", 0, 90, 7, 23, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {kGo, ui::ControlClass::Button, "Go", 0, 120, 7, 48, 14, ui::BS_PUSHBUTTON | ui::WS_TABSTOP},
    {kProgress, ui::ControlClass::ProgressBar, "", 0, 7, 68, 161, 7, ui::PBS_SMOOTH},
    {kEdit, ui::ControlClass::Edit, "", 0, 7, 44, 120, 13,
     ui::ES_AUTOHSCROLL | ui::WS_BORDER | ui::WS_TABSTOP},
    {kGroup, ui::ControlClass::Button, " Target ", 0, 5, 22, 170, 40, ui::BS_GROUPBOX},
    {ui::IDC_STATIC, ui::ControlClass::Static, "Memory", 0, 10, 25, 30, 10,
     ui::SS_LEFT | ui::WS_GROUP},
    {kRadioA, ui::ControlClass::Button, "A", 0, 60, 24, 31, 10, ui::BS_AUTORADIOBUTTON},
    {kRadioB, ui::ControlClass::Button, "B", 0, 95, 24, 26, 10, ui::BS_AUTORADIOBUTTON},
    {kRadioC, ui::ControlClass::Button, "C", 0, 130, 24, 26, 10,
     ui::BS_AUTORADIOBUTTON | ui::WS_GROUP},
};

// Sent to the combo box when the dialog is set up, so its list starts with this one entry.
inline constexpr ui::DialogInitEntry kTestInit[] = {{kCombo, ui::CB_ADDSTRING, "230400"}};

inline constexpr ui::DialogTemplate kTestTemplate{
    .id = 102,
    .caption = " Test Dialog",
    .style = ui::DS_MODALFRAME | ui::WS_POPUP | ui::WS_VISIBLE | ui::WS_CAPTION | ui::WS_SYSMENU,
    .exStyle = ui::WS_EX_APPWINDOW,
    .x = 0,
    .y = 0,
    .cx = 180,
    .cy = 80,
    .font = {"Segoe UI Symbol", 9, 400, false},
    .controls = kTestControls,
    .initData = kTestInit,
};

inline constexpr ui::ControlTemplate kAboutControls[] = {
    {ui::IDC_STATIC, ui::ControlClass::Static, "", kIcon, 14, 14, 20, 20, ui::SS_ICON},
    {ui::IDOK, ui::ControlClass::Button, "OK", 0, 113, 41, 50, 14,
     ui::BS_DEFPUSHBUTTON | ui::WS_GROUP | ui::WS_TABSTOP},
};

// The members not named here, such as the position and the extended style, keep their defaults.
inline constexpr ui::DialogTemplate kAboutTemplate{
    .id = 100,
    .caption = "About",
    .style = ui::DS_MODALFRAME | ui::DS_SHELLFONT | ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU,
    .cx = 170,
    .cy = 62,
    .font = {"MS Shell Dlg", 9, 400, false},
    .controls = kAboutControls,
    .initData = {},
};

// A dialog shaped like the application's: a message map in one table, handlers that log.
class TestDialog : public ui::Dialog {
public:
    explicit TestDialog(const ui::DialogTemplate& t = kTestTemplate, ui::Window* parent = nullptr)
        : Dialog(t, parent) {}

    ui::ComboBox m_combo;
    ui::ProgressBar m_progress;
    ui::Button m_go;

    // Lines such as "timer 4" or "ping 3", in the order the handlers ran. Tests compare whole
    // strings, so a change of wording breaks them. There is no lock: the handlers append on the
    // dialog's own thread, and the log has to be read there too.
    std::vector<std::string> log;
    // Runs once the dialog is open and its modal loop serves the queue.
    std::function<void(TestDialog&)> whenOpen;
    // Runs for the about command (system menu 0x0010).
    std::function<void(TestDialog&)> onAbout;
    // Runs when WM_APP_RUN arrives: work a handler does (open a box, a file dialog).
    std::function<void()> onRun;
    // The edit field's text when its last change notification arrived.
    std::string editAtLastChange;
    // Thread of the last ping; it stays a default id until one is handled, which lets a test show
    // that none was.
    std::thread::id pingThread;
    ui::Icon icon{kIcon};

    void DoDataExchange(ui::DataExchange& dx) override {
        Dialog::DoDataExchange(dx);
        // Tests also run this class on kAboutTemplate, which has none of these controls, so an id
        // that is not in the dialog has to be tolerated here.
        ui::DDX_Control(dx, kCombo, m_combo);
        ui::DDX_Control(dx, kProgress, m_progress);
        ui::DDX_Control(dx, kGo, m_go);
    }

    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        log.push_back("init");
        if (whenOpen) {
            // Posted and not called, so that creation finishes and the modal loop is running when
            // the callback opens boxes or ends the dialog. The queued call holds this, so the
            // dialog must still exist when it is served.
            ui::MessageQueue::current()->postCall([this] { whenOpen(*this); });
        }
        return true;
    }

    void OnCancel() override {
        log.push_back("cancel");
        Dialog::OnCancel();
    }

    void OnOK() override {
        log.push_back("ok");
        Dialog::OnOK();
    }

    void OnSysCommand(ui::UINT id, ui::LPARAM lParam) {
        log.push_back("syscommand " + std::to_string(id));
        // Windows uses the low four bits of a system command itself, so they are masked off:
        // 0x0013 & 0xFFF0 is 0x0010 and still means the about command.
        if ((id & 0xFFF0u) == kAboutCommand) {
            if (onAbout) {
                onAbout(*this);
            }
        } else if (id == ui::SC_CLOSE) {
            // As the application closes: its own work, then the base's destroy processing,
            // which ends in the default processing of the close command.
            log.push_back("shutdown");
            Dialog::OnDestroy();
        } else {
            // Other commands, such as moving or minimizing, keep their normal effect only if they
            // are passed on.
            Dialog::OnSysCommand(id, lParam);
        }
    }

    void OnPaint() {
        if (IsIconic()) {
            // The context has to live to the end of this branch, since its destruction ends the
            // painting.
            ui::PaintDC dc(*this);
            // The background is erased through the same device context, passed in wParam, before
            // the icon is drawn over it.
            SendMessage(ui::WM_ICONERASEBKGND, reinterpret_cast<ui::WPARAM>(dc.GetSafeHdc()), 0);
            const int cx = ui::GetSystemMetrics(ui::SM_CXICON);
            const int cy = ui::GetSystemMetrics(ui::SM_CYICON);
            ui::Rect rect;
            GetClientRect(rect);
            // Centres the icon and rounds half a pixel up: a client width of 35 and an icon of 32
            // give (35 - 32 + 1) / 2 = 2.
            dc.DrawIcon((rect.Width() - cx + 1) / 2, (rect.Height() - cy + 1) / 2, icon);
        } else {
            Dialog::OnPaint();
        }
    }

    // The close command above calls the base version directly, so a "destroy" line comes only from
    // the message map entry.
    void OnDestroyHandler() {
        log.push_back("destroy");
        Dialog::OnDestroy();
    }

    ui::HCURSOR OnQueryDragIcon() { return icon; }

    // The arguments are ignored, so whichever control asks gets a white background.
    ui::HBRUSH OnCtlColor(ui::DeviceContext*, ui::Window*, ui::UINT) {
        return ui::Brush::Solid(ui::RGB(255, 255, 255));
    }

    void OnTimer(ui::UINT_PTR id) {
        log.push_back("timer " + std::to_string(id));
        // Killed inside its own handler, so it logs one line however long the dialog stays open.
        if (id == kOneShotTimer) {
            KillTimer(kOneShotTimer);
        }
        Dialog::OnTimer(id);
    }

    void OnScan() { log.push_back("scan"); }
    void OnGoFirst() { log.push_back("go first"); }
    void OnGoSecond() { log.push_back("go second"); }
    void OnRadioA() { log.push_back("radio A"); }
    void OnRadioB() { log.push_back("radio B"); }
    void OnComboSelChange() { log.push_back("combo selchange"); }
    void OnComboEditChange() { log.push_back("combo editchange"); }
    void OnEditChange() {
        // Read during the notification, so a test can tell whether the field already held the new
        // text at that moment.
        editAtLastChange = GetDlgItemText(kEdit);
        log.push_back("edit change");
    }

    ui::LRESULT OnPing(ui::WPARAM wParam, ui::LPARAM) {
        pingThread = std::this_thread::get_id();
        log.push_back("ping " + std::to_string(wParam));
        // The added 1 sets a handled ping apart from a failed send: even a ping of 0 returns 1,
        // while a failed send returns 0.
        return static_cast<ui::LRESULT>(wParam) + 1;
    }

    ui::LRESULT OnRun(ui::WPARAM, ui::LPARAM) {
        log.push_back("run");
        if (onRun) {
            onRun();
        }
        return 0;
    }

protected:
    const ui::MessageMapBase* GetMessageMap() const override {
        // The table is static, so it is built once and shared by all dialogs of this class; it
        // holds member pointers and no object. kGo is listed twice with handlers that log
        // different lines, which shows which entry is taken. kRadioC has no entry, so a click on
        // it logs nothing.
        static const ui::MessageMap<TestDialog> map{
            ui::OnSysCommand(&TestDialog::OnSysCommand),
            ui::OnPaint(&TestDialog::OnPaint),
            ui::OnDestroy(&TestDialog::OnDestroyHandler),
            ui::OnQueryDragIcon(&TestDialog::OnQueryDragIcon),
            ui::OnCtlColor(&TestDialog::OnCtlColor),
            ui::OnTimer(&TestDialog::OnTimer),
            ui::OnBnClicked(kScan, &TestDialog::OnScan),
            ui::OnBnClicked(kGo, &TestDialog::OnGoFirst),
            ui::OnBnClicked(kGo, &TestDialog::OnGoSecond),
            ui::OnBnClicked(kRadioA, &TestDialog::OnRadioA),
            ui::OnBnClicked(kRadioB, &TestDialog::OnRadioB),
            ui::OnControl(ui::CBN_SELCHANGE, kCombo, &TestDialog::OnComboSelChange),
            ui::OnControl(ui::CBN_EDITCHANGE, kCombo, &TestDialog::OnComboEditChange),
            ui::OnControl(ui::EN_CHANGE, kEdit, &TestDialog::OnEditChange),
            ui::OnMessage(WM_APP_PING, &TestDialog::OnPing),
            ui::OnMessage(WM_APP_RUN, &TestDialog::OnRun),
        };
        return &map;
    }
};

} // namespace uitest
