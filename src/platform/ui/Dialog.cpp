#include "platform/ui/Dialog.h"

#include "platform/ui/Backend.h"
#include "platform/ui/ControlProcedures.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Messaging.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

WindowClass classOf(ControlClass cls) {
    switch (cls) {
    case ControlClass::Static:
        return WindowClass::Static;
    case ControlClass::Button:
        return WindowClass::Button;
    case ControlClass::Edit:
        return WindowClass::Edit;
    case ControlClass::ComboBox:
        return WindowClass::ComboBox;
    case ControlClass::ProgressBar:
        return WindowClass::ProgressBar;
    }
    return WindowClass::Static;
}

// Pops the message that a dialog procedure is handling when the procedure returns.
class CurrentMessage {
public:
    // Messages nest when a handler sends another one to the same dialog, hence a stack: popping on
    // return makes the outer message current again, also when an exception leaves the handler.
    CurrentMessage(std::vector<Msg>& stack, const Msg& msg) : stack_(stack) {
        stack_.push_back(msg);
    }
    ~CurrentMessage() { stack_.pop_back(); }
    CurrentMessage(const CurrentMessage&) = delete;
    CurrentMessage& operator=(const CurrentMessage&) = delete;

private:
    std::vector<Msg>& stack_;
};

} // namespace

// Binds only while loading the controls; on the saving pass the wrapper keeps the handle it
// already has.
void DDX_Control(DataExchange& dx, int id, Window& control) {
    if (!dx.m_bSaveAndValidate) {
        control.Attach(dx.m_pDlgWnd->GetDlgItem(id).GetSafeHwnd());
    }
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent)
    : template_(dialogTemplate), parent_(parent) {}

Dialog::~Dialog() {
    // During destruction, virtual calls resolve to Dialog's own versions, so messages arriving now
    // no longer reach a derived class's handlers.
    if (FindWindowState(hWnd_) != nullptr) {
        detail::destroyWindow(hWnd_);
    }
}

void Dialog::create(WindowHandle owner) {
    Backend& backend = CurrentBackend();
    const DialogTemplate& t = template_;
    auto dialog = std::make_shared<WindowState>();
    dialog->cls = WindowClass::Dialog;
    dialog->id = t.id;
    dialog->text = std::string(t.caption);
    // Created hidden whatever the template says; DoModal shows the dialog once initialisation is
    // over.
    dialog->style = t.style & ~WS_VISIBLE;
    dialog->exStyle = t.exStyle;
    dialog->enabled = (t.style & WS_DISABLED) == 0;
    dialog->owner = owner;
    dialog->baseUnits = backend.dialogBaseUnits(t);
    dialog->frame = backend.frameInsets(t.style, t.exStyle);
    dialog->procedure = this;
    // The dialog belongs to the creating thread's queue, and its controls share that queue below.
    dialog->queue = MessageQueue::current();

    const BaseUnits units = dialog->baseUnits;
    // The template's size is that of the client area, so the frame is added on both sides to get
    // the window rectangle.
    const int width = DluToPixelsX(t.cx, units) + dialog->frame.left + dialog->frame.right;
    const int height = DluToPixelsY(t.cy, units) + dialog->frame.top + dialog->frame.bottom;
    Point at{DluToPixelsX(t.x, units), DluToPixelsY(t.y, units)};
    const auto ownerState = detail::lookup(owner);
    // A centred dialog goes over its owner, or the screen without one: for an owner at left 100
    // and 800 wide, a 300 wide dialog starts at 100 + (800 - 300) / 2 = 350. Otherwise the
    // template position counts from the owner's client origin, or is used as it is when there is
    // no owner.
    if ((t.style & DS_CENTER) != 0) {
        const Rect area = ownerState ? ownerState->rect
                                     : Rect{0, 0, backend.systemMetric(SM_CXSCREEN),
                                            backend.systemMetric(SM_CYSCREEN)};
        at = Point{area.left + (area.Width() - width) / 2, area.top + (area.Height() - height) / 2};
    } else if (ownerState) {
        const Point origin = ownerState->clientOrigin();
        at = Point{origin.x + at.x, origin.y + at.y};
    }
    dialog->rect = Rect{at.x, at.y, at.x + width, at.y + height};

    const WindowHandle handle = detail::registerWindow(dialog);
    if ((t.style & WS_SYSMENU) != 0) {
        dialog->systemMenu = detail::makeDefaultSystemMenu(handle, t.style);
    }
    // Set before any message is sent, because GetDlgItem, DefWindowProc and EndDialog work through
    // hWnd_.
    hWnd_ = handle;
    initDataDone_ = false;
    backend.windowCreated(*dialog);

    for (const ControlTemplate& c : t.controls) {
        auto control = std::make_shared<WindowState>();
        control->cls = classOf(c.cls);
        control->id = c.id;
        control->text = std::string(c.text);
        control->imageId = c.imageId;
        control->style = c.style | WS_CHILD | WS_VISIBLE;
        control->exStyle = c.exStyle;
        control->rect = MapDialogRect(Rect{c.x, c.y, c.x + c.cx, c.y + c.cy}, units);
        control->enabled = (c.style & WS_DISABLED) == 0;
        control->visible = true;
        control->parent = handle;
        control->data = detail::initialControlData(control->cls);
        control->procedure = &detail::controlProcedure(control->cls);
        control->queue = dialog->queue;
        // Children keep the template's order, which decides the first tab stop in DoModal.
        dialog->children.push_back(detail::registerWindow(control));
        backend.windowCreated(*control);
    }
}

void Dialog::runInitData() {
    if (initDataDone_) {
        return;
    }
    // Set before the entries are sent, so a repeated call can't add the same items twice; create()
    // clears it for the next run.
    initDataDone_ = true;
    for (const DialogInitEntry& entry : template_.initData) {
        // The copy supplies the terminating null and lives until the message has been handled.
        const std::string text(entry.text);
        ui::SendMessage(GetDlgItem(entry.controlId).GetSafeHwnd(), entry.message, 0,
                        reinterpret_cast<LPARAM>(text.c_str()));
    }
}

int Dialog::DoModal() {
    // The object can run one window at a time; a call while it is open returns -1 and leaves that
    // window alone.
    if (ui::IsWindow(hWnd_)) {
        return -1;
    }
    WindowHandle owner = parent_ != nullptr ? parent_->GetSafeHwnd() : WindowHandle();
    // Without a usable parent the application's main window becomes the owner, unless this dialog
    // is itself the main window.
    if (!owner) {
        if (Window* main = AfxGetMainWnd(); main != nullptr && main != this) {
            owner = main->GetSafeHwnd();
        }
    }
    if (!ui::IsWindow(owner)) {
        owner = WindowHandle();
    }
    // Clears what an earlier run left. This has to precede WM_INITDIALOG, whose handler may
    // already call EndDialog.
    ending_ = false;
    result_ = -1;
    create(owner);
    // WindowGone empties hWnd_ when the window goes away, while the loop condition and the final
    // destroy still need the handle.
    const WindowHandle self = hWnd_;

    WindowHandle firstTabStop;
    if (const WindowState* state = FindWindowState(self)) {
        for (const WindowHandle child : state->children) {
            const WindowState* c = FindWindowState(child);
            if (c != nullptr && (c->style & WS_TABSTOP) != 0 && c->enabled && c->visible) {
                firstTabStop = child;
                break;
            }
        }
    }
    // A nonzero answer asks for the default focus; a handler that has set the focus itself returns
    // zero.
    if (ui::SendMessage(self, WM_INITDIALOG, static_cast<WPARAM>(firstTabStop.value()), 0) != 0 &&
        firstTabStop) {
        Window(firstTabStop).SetFocus();
    }

    // Like the desktop's modal dialogs: the owner takes no input while the dialog runs.
    const bool disabledOwner = owner && !Window(owner).EnableWindow(false);
    // Looked up afresh because the handlers may have destroyed the window. A dialog that was ended
    // during initialisation is never shown.
    if (WindowState* state = FindWindowState(self); state != nullptr && !ending_) {
        state->visible = true;
        state->style |= WS_VISIBLE;
        detail::notifyChanged(*state, WindowChange::Visible);
        detail::invalidate(*state, nullptr, true);
    }

    RunModalLoop([&] { return ending_ || !ui::IsWindow(self); }, std::nullopt, self);

    // Re-enabled only if this call disabled it, so an owner that was already disabled, for example
    // by an outer dialog, stays that way.
    if (disabledOwner) {
        Window(owner).EnableWindow(true);
    }
    detail::destroyWindow(self);
    // Without EndDialog there is no result, so a window destroyed from elsewhere gives -1.
    return ending_ ? result_ : -1;
}

// Only stores the result and hides the window. The controls still exist until DoModal's loop
// notices the flag, so a handler can go on reading them after this call.
void Dialog::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    if (WindowState* state = FindWindowState(hWnd_); state != nullptr && state->visible) {
        state->visible = false;
        state->style &= ~WS_VISIBLE;
        detail::notifyChanged(*state, WindowChange::Visible);
    }
}

bool Dialog::OnInitDialog() {
    // The template's entries go in first, so that list items exist before the data exchange
    // selects among them.
    runInitData();
    return UpdateData(false);
}

void Dialog::DoDataExchange(DataExchange&) {}

// One routine serves both directions: true moves data from the controls to the members, false from
// the members to the controls.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

void Dialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

std::string Dialog::GetDlgItemText(int id) const {
    return GetDlgItem(id).GetWindowText();
}

void Dialog::SetDlgItemText(int id, std::string_view text) const {
    GetDlgItem(id).SetWindowText(text);
}

UINT Dialog::IsDlgButtonChecked(int id) const {
    return static_cast<UINT>(GetDlgItem(id).SendMessage(BM_GETCHECK));
}

void Dialog::CheckDlgButton(int id, UINT check) const {
    GetDlgItem(id).SendMessage(BM_SETCHECK, check);
}

// Handles are collected first and messaged afterwards, so the handlers run outside the walk over
// the child list. With first 10, last 12 and check 11, button 11 is checked while 10 and 12 are
// cleared; a check outside the range clears them all.
void Dialog::CheckRadioButton(int first, int last, int check) const {
    std::vector<WindowHandle> buttons;
    detail::withWindow(hWnd_, [&](WindowState& s) {
        for (const WindowHandle child : s.children) {
            const auto c = detail::lookup(child);
            if (c && c->cls == WindowClass::Button && c->id >= first && c->id <= last) {
                buttons.push_back(child);
            }
        }
    });
    for (const WindowHandle button : buttons) {
        const int id = Window(button).GetDlgCtrlID();
        ui::SendMessage(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
    }
}

int Dialog::showMessageBox(std::string_view text, std::string_view caption, unsigned type) {
    return MessageBox(text, caption, type);
}

// Null means no map, and WindowProc then goes straight to the default behaviour.
const MessageMapBase* Dialog::GetMessageMap() const {
    return nullptr;
}

LRESULT Dialog::WindowProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) {
    const CurrentMessage current(current_, Msg{self.handle, message, wParam, lParam});
    // Initialisation bypasses the message map and calls the virtual function directly; its answer
    // tells DoModal whether to set the focus.
    if (message == WM_INITDIALOG) {
        return OnInitDialog() ? 1 : 0;
    }
    LRESULT result = 0;
    if (const MessageMapBase* map = GetMessageMap();
        map != nullptr && map->Dispatch(*this, message, wParam, lParam, result)) {
        return result;
    }
    return defaultDialogProc(self, message, wParam, lParam);
}

void Dialog::WindowGone(WindowHandle handle) {
    // The comparison keeps a notice about another window from clearing the current handle.
    if (hWnd_ == handle) {
        hWnd_ = WindowHandle();
    }
}

LRESULT Dialog::Default() {
    if (current_.empty()) {
        return 0;
    }
    // Copied, since handling it may push nested messages and move the vector's storage. The
    // original arguments are used, not values the handler changed, and the message map is skipped,
    // so the handler isn't entered again.
    const Msg msg = current_.back();
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto state = detail::lookup(hWnd_);
    // The default behaviour calls handlers directly, so it is confined to the thread that owns the
    // window.
    if (!state || !state->queue->isOwnerThread()) {
        return 0;
    }
    return defaultDialogProc(*state, message, wParam, lParam);
}

LRESULT Dialog::defaultDialogProc(WindowState& self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
            } else if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
            }
        }
        return 0;
    case WM_CLOSE: {
        // A disabled Cancel button means the dialog can't be cancelled now.
        const WindowHandle cancel = detail::findChild(self, IDCANCEL);
        if (const auto button = detail::lookup(cancel); button && !button->enabled) {
            return 0;
        }
        // Closing takes the same path as a click on Cancel, so a map entry for IDCANCEL or an
        // overridden OnCancel sees both. A dialog without that button can still be closed.
        ui::SendMessage(self.handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        cancel.toLParam());
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
        DeviceContext* dc = DeviceContext::FromHandle(wParam);
        if (dc == nullptr) {
            return 0;
        }
        // Sent as a message rather than called, so that the dialog's own colour handler can choose
        // the brush; the system default steps in when it gives none.
        Brush brush = Brush::fromLResult(
            ui::SendMessage(self.handle, WM_CTLCOLORDLG, wParam, self.handle.toLParam()));
        if (!brush) {
            brush = Brush::fromLResult(detail::defWindowProc(self, WM_CTLCOLORDLG, wParam, lParam));
        }
        dc->FillRect(self.clientRect(), brush);
        return 1;
    }
    default:
        return detail::defWindowProc(self, message, wParam, lParam);
    }
}

void Dialog::OnSysCommand(UINT, LPARAM) {
    Default();
}

void Dialog::OnPaint() {
    Default();
}

void Dialog::OnDestroy() {
    Default();
}

void Dialog::OnTimer(UINT_PTR) {
    Default();
}

// The parameters aren't needed here: Default() takes the arguments from the message in progress,
// and its result is turned back into a brush.
HBRUSH Dialog::OnCtlColor(DeviceContext*, Window*, UINT) {
    return Brush::fromLResult(Default());
}

HCURSOR Dialog::OnQueryDragIcon() {
    return Icon::fromParam(Default());
}

} // namespace platform::ui
