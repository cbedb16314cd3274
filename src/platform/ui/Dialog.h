#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Types.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowState.h"

namespace platform::ui {

class Dialog;
class DeviceContext;
class MessageMapBase;

// Handed to DoDataExchange: binds control wrappers to the dialog's children.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}

    Dialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

// Binds control (a ComboBox, ProgressBar, Button, Edit or plain Window) to child `id`.
void DDX_Control(DataExchange& dx, int id, Window& control);

// A modal dialog built from a template, with a message map (see MessageMap.h).
//
// Default processing, for every message the map does not take and for Default():
//   WM_COMMAND IDOK / IDCANCEL (BN_CLICKED) -> OnOK() / OnCancel() -> EndDialog(IDOK / IDCANCEL)
//   WM_CLOSE        -> WM_COMMAND IDCANCEL (unless a disabled IDCANCEL button is present)
//   WM_SYSCOMMAND   SC_CLOSE -> WM_CLOSE; SC_MINIMIZE / SC_RESTORE -> minimised state
//   WM_PAINT        -> validates, erasing with the WM_CTLCOLORDLG brush
//   WM_TIMER, WM_DESTROY, WM_KEYDOWN, others -> nothing
// Keyboard handling of the modal loop (only messages the loop itself takes from the queue):
//   VK_ESCAPE -> WM_COMMAND IDCANCEL; VK_RETURN -> the focused push button, else the
//   default push button, else IDOK.
class Dialog : public Window, public MessageBoxOwner, protected WindowProcedure {
public:
    // parent null: the application's main window owns the dialog while it runs (if it is
    // another window).
    explicit Dialog(const DialogTemplate& dialogTemplate, Window* parent = nullptr);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Creates the window, runs OnInitDialog, and serves the thread's queue until EndDialog.
    // The owner is disabled meanwhile. Returns EndDialog's result; -1 when the dialog is
    // already open or its window was destroyed without EndDialog.
    virtual int DoModal();
    // Ends the modal loop with this result once the current message has been handled.
    void EndDialog(int result);

    // Base: carries out the template's initialisation data, then DoDataExchange. true: the
    // focus goes to the first tab-stop control.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    bool UpdateData(bool saveAndValidate = true);
    virtual void OnOK();
    virtual void OnCancel();

    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::string_view text) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check) const;
    // Checks `check` and unchecks every other button with an id in [first, last].
    void CheckRadioButton(int first, int last, int check) const;

    // MessageBoxOwner: a box owned by this dialog.
    int showMessageBox(std::string_view text, std::string_view caption, unsigned type) override;

    // Default processing of the message now being handled (for a handler that wants it).
    LRESULT Default();
    // Default processing of any message.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The base class's handlers: each runs the default processing of the current message.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(DeviceContext* dc, Window* control, UINT ctlColorType);
    HCURSOR OnQueryDragIcon();

protected:
    // The class's message map; the base has none.
    virtual const MessageMapBase* GetMessageMap() const;

    LRESULT WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) override;
    void WindowGone(WindowHandle handle) override;

private:
    friend class DialogAccess;

    void create(WindowHandle owner);
    void runInitData();
    LRESULT defaultDialogProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam);

    const DialogTemplate& template_;
    Window* parent_;
    bool ending_ = false;
    int result_ = 0;
    bool initDataDone_ = false;
    std::vector<Msg> current_; // messages being handled, innermost last
};

} // namespace platform::ui
