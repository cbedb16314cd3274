#include "platform/ui/wx/TopLevelFrame.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <wx/combo.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>

#include "platform/ui/Messages.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/wx/GtkCalls.h"
#include "platform/ui/wx/RenderGuard.h"
#include "platform/ui/wx/ResourceArt.h"

namespace platform::ui::wx {

namespace {

wxColour ToColour(COLORREF colour) {
    return wxColour(static_cast<unsigned char>(GetRValue(colour)),
                    static_cast<unsigned char>(GetGValue(colour)),
                    static_cast<unsigned char>(GetBValue(colour)));
}

long FrameStyle(const WindowState& state, bool owned) {
    long style = 0;
    if ((state.style & WS_CAPTION) == WS_CAPTION) {
        style |= wxCAPTION;
    }
    if ((state.style & WS_SYSMENU) != 0) {
        style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    }
    if ((state.style & WS_MINIMIZEBOX) != 0) {
        style |= wxMINIMIZE_BOX;
    }
    if ((state.style & WS_MAXIMIZEBOX) != 0) {
        style |= wxMAXIMIZE_BOX;
    }
    if ((state.style & WS_THICKFRAME) != 0) {
        style |= wxRESIZE_BORDER;
    }
    if (owned) {
        // Owned windows stay above their owner and out of the taskbar, as on the desktop.
        style |= wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR;
    }
    return style;
}

// The letter after a single '&' in a menu text ("Tolvane Info(&A)..." -> 'A'); 0 for none.
int Mnemonic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return std::toupper(static_cast<unsigned char>(text[i + 1]));
            }
            ++i;
        }
    }
    return 0;
}

// The window manager moves and sizes windows itself: those entries would do nothing here.
bool ShownInContextMenu(const MenuItem& item) {
    return (item.flags & MF_SEPARATOR) != 0 || (item.id != SC_MOVE && item.id != SC_SIZE);
}

// The desktop's virtual key of an arrow key; 0 for other keys.
UINT ArrowKey(int key) {
    switch (key) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        return VK_LEFT;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        return VK_UP;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        return VK_RIGHT;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        return VK_DOWN;
    default:
        return 0;
    }
}

// Icons drawn into a client area are the desktop's standard icon size.
constexpr int kIconSize = 32;

} // namespace

ClientArea::ClientArea(wxWindow* frame) : wxPanel(frame, wxID_ANY) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ClientArea::onPaint, this);
    Bind(wxEVT_SIZE, &ClientArea::onSize, this);
}

void ClientArea::ensureStore() {
    const wxSize size = GetClientSize();
    if (store_.IsOk() && store_.GetSize() == size) {
        return;
    }
    // A bigger area keeps what was painted; the new part shows the dialog's background colour
    // (the desktop's dialog colour until the dialog has answered one) until the dialog paints
    // it, so a window that the window manager sizes after the first paint never shows a band
    // of another colour.
    wxBitmap store(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC dc(store);
    const wxColour background = GetBackgroundColour();
    dc.SetBackground(wxBrush(background.IsOk() && UseBgCol()
                                 ? background
                                 : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (store_.IsOk()) {
        dc.DrawBitmap(store_, 0, 0);
    }
    dc.SelectObject(wxNullBitmap);
    store_ = store;
}

void ClientArea::paint(std::span<const DrawOp> ops) {
    ensureStore();
    wxMemoryDC dc(store_);
    for (const DrawOp& op : ops) {
        switch (op.kind) {
        case DrawOp::Kind::FillRect:
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToColour(op.color)));
            dc.DrawRectangle(op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height());
            break;
        case DrawOp::Kind::DrawIcon:
            if (const wxBitmap icon = LoadIconBitmap(op.icon.resourceId, kIconSize); icon.IsOk()) {
                dc.DrawBitmap(icon, op.rect.left, op.rect.top, true);
            }
            break;
        }
    }
    dc.SelectObject(wxNullBitmap);
    Refresh(false);
}

wxColour ClientArea::pixelAt(int x, int y) const {
    wxMemoryDC dc;
    dc.SelectObjectAsSource(store_);
    wxColour colour;
    dc.GetPixel(x, y, &colour);
    return colour;
}

void ClientArea::onPaint(wxPaintEvent&) {
    ensureStore();
    wxPaintDC dc(this);
    dc.DrawBitmap(store_, 0, 0);
}

void ClientArea::onSize(wxSizeEvent& event) {
    ensureStore();
    event.Skip();
}

TopLevelFrame::TopLevelFrame(wxWindow* owner, const WindowState& state, const wxFont& font,
                             ModalRunner modal)
    : wxFrame(owner, wxID_ANY, wxString::FromUTF8(state.text.data(), state.text.size()),
              wxPoint(state.rect.left, state.rect.top),
              wxSize(state.rect.Width(), state.rect.Height()), FrameStyle(state, owner != nullptr)),
      handle_(state.handle), owned_(owner != nullptr), client_(new ClientArea(this)),
      modal_(std::move(modal)) {
    client_->SetFont(font);
    Bind(wxEVT_CLOSE_WINDOW, &TopLevelFrame::onCloseButton, this);
    Bind(wxEVT_CHAR_HOOK, &TopLevelFrame::onKey, this);
    Bind(wxEVT_CONTEXT_MENU, &TopLevelFrame::onContextMenu, this);
    Bind(wxEVT_ICONIZE, &TopLevelFrame::onIconize, this);
    Bind(wxEVT_SIZE, &TopLevelFrame::onFrameSize, this);
}

void TopLevelFrame::render(const WindowState& state, WindowChange change) {
    RenderGuard guard;
    switch (change) {
    case WindowChange::Text:
        SetTitle(wxString::FromUTF8(state.text.data(), state.text.size()));
        break;
    case WindowChange::Visible:
        if (state.visible && owned_) {
            // The layer's modal dialogs disable their owner; GTK's way of keeping input from
            // the owner without greying it out is an application-modal window.
            SetApplicationModal(*this, true);
        }
        if (!state.visible) {
            closeDropDowns();
        }
        Show(state.visible);
        break;
    case WindowChange::Geometry: {
        const wxSize size = fittedSize(wxSize(state.rect.Width(), state.rect.Height()));
        SetSize(state.rect.left, state.rect.top, size.x, size.y);
        tellLayerTheSize(state, size);
        break;
    }
    case WindowChange::Iconic:
        if (IsIconized() != state.iconic) {
            Iconize(state.iconic);
        }
        break;
    case WindowChange::Icon:
        SetIcons(LoadIconResource(state.bigIcon ? state.bigIcon.resourceId
                                                : state.smallIcon.resourceId));
        break;
    case WindowChange::Enabled:
        // A disabled top-level window is one with a modal window or box above it; GTK's
        // modality keeps input away from it, and the layer ignores whatever still arrives.
    case WindowChange::SystemMenu:
        // Read when the context menu opens or Alt+letter is pressed.
    case WindowChange::Focus:
    case WindowChange::Control:
    // The layer's tooltips are its controls'.
    case WindowChange::ToolTip:
        break;
    }
}

void TopLevelFrame::applyColours(const ControlColors& colours) {
    const wxColour wanted = colours.brush ? ToColour(colours.brush.color()) : wxColour();
    if (client_->GetBackgroundColour() != wanted) {
        client_->SetBackgroundColour(wanted.IsOk() ? wanted : wxNullColour);
    }
}

FrameInsets TopLevelFrame::measuredInsets() const {
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    const int sides = std::max(0, outer.x - client.x) / 2;
    const int top = std::max(0, outer.y - client.y - sides);
    return FrameInsets{sides, top, sides, sides};
}

wxComboCtrl* TopLevelFrame::openDropDown() const {
    for (wxWindow* child : client_->GetChildren()) {
        auto* combo = dynamic_cast<wxComboCtrl*>(child);
        if (combo != nullptr && combo->IsPopupShown()) {
            return combo;
        }
    }
    return nullptr;
}

void TopLevelFrame::closeDropDowns() {
    RenderGuard guard;
    while (wxComboCtrl* combo = openDropDown()) {
        combo->HidePopup();
    }
}

void TopLevelFrame::onCloseButton(wxCloseEvent& event) {
    // The caption's close button (and Alt+F4 through the window manager) is the system
    // command SC_CLOSE; the dialog decides whether and how to close.
    if (event.CanVeto()) {
        event.Veto();
    }
    input::Close(handle_);
}

void TopLevelFrame::onKey(wxKeyEvent& event) {
    // With a drop-down list open, Enter and Escape belong to the list (accept, close), as on
    // the desktop; the dialog does not see them.
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    if (wxComboCtrl* open = openDropDown()) {
        // Enter with no entry highlighted closes the list and keeps what was typed (the
        // list would put its empty choice into the field).
        const auto* list = dynamic_cast<const wxVListBox*>(open->GetPopupControl());
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && list != nullptr &&
            list->GetSelection() == wxNOT_FOUND) {
            open->HidePopup();
            return;
        }
        event.Skip();
        return;
    }
    if (modifiers == wxMOD_NONE && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        input::PressKey(handle_, VK_RETURN);
        return;
    }
    if (modifiers == wxMOD_NONE && key == WXK_ESCAPE) {
        input::PressKey(handle_, VK_ESCAPE);
        return;
    }
    // Arrows on a radio button move the choice within its group, as the desktop's dialogs do;
    // each of our radio buttons stands alone natively, where GTK would move the focus out.
    if (const UINT arrow = ArrowKey(key); modifiers == wxMOD_NONE && arrow != 0 &&
                                          dynamic_cast<wxRadioButton*>(FindFocus()) != nullptr) {
        input::PressKey(handle_, arrow);
        return;
    }
    if (modifiers == wxMOD_ALT && key < 128 && std::isalpha(key)) {
        if (const UINT id = systemMenuItemFor(std::toupper(key)); id != 0) {
            input::ChooseSystemMenuItem(handle_, id);
            return;
        }
    }
    event.Skip();
}

UINT TopLevelFrame::systemMenuItemFor(int letter) const {
    const WindowState* state = FindWindowState(handle_);
    if (state == nullptr || !state->systemMenu) {
        return 0;
    }
    for (const MenuItem& item : state->systemMenu->items()) {
        if ((item.flags & (MF_SEPARATOR | MF_GRAYED)) == 0 && ShownInContextMenu(item) &&
            Mnemonic(item.text) == letter) {
            return item.id;
        }
    }
    return 0;
}

void TopLevelFrame::onContextMenu(wxContextMenuEvent& event) {
    // Text fields keep their own menu (cut, copy, paste).
    wxObject* source = event.GetEventObject();
    if (dynamic_cast<wxTextCtrl*>(source) != nullptr ||
        dynamic_cast<wxComboCtrl*>(source) != nullptr) {
        event.Skip();
        return;
    }
    const WindowState* state = FindWindowState(handle_);
    if (state == nullptr || !state->systemMenu) {
        return;
    }
    // GTK gives no way into the window manager's window menu: the dialog's system menu,
    // with the entries the program added, opens here instead.
    // wx menu ids must stay below 0x7FFF; system command ids (SC_CLOSE is 0xF060) do not.
    wxMenu menu;
    std::vector<UINT> commands;
    bool separatorDue = false;
    for (const MenuItem& item : state->systemMenu->items()) {
        if (!ShownInContextMenu(item)) {
            continue;
        }
        if ((item.flags & MF_SEPARATOR) != 0) {
            separatorDue = menu.GetMenuItemCount() > 0;
            continue;
        }
        if (separatorDue) {
            menu.AppendSeparator();
            separatorDue = false;
        }
        const int id = wxID_HIGHEST + 1 + static_cast<int>(commands.size());
        commands.push_back(item.id);
        menu.Append(id, wxString::FromUTF8(item.text.data(), item.text.size()))
            ->Enable((item.flags & MF_GRAYED) == 0);
    }
    if (commands.empty()) {
        return;
    }
    int chosen = wxID_NONE;
    modal_([&] { chosen = GetPopupMenuSelectionFromUser(menu); });
    const int index = chosen - (wxID_HIGHEST + 1);
    if (chosen != wxID_NONE && index >= 0 && index < static_cast<int>(commands.size())) {
        input::ChooseSystemMenuItem(handle_, commands[static_cast<std::size_t>(index)]);
    }
}

void TopLevelFrame::onFrameSize(wxSizeEvent& event) {
    event.Skip();
    const WindowState* state = FindWindowState(handle_);
    if (state == nullptr || !IsShown()) {
        return;
    }
    // A window manager frames a window only once it is shown, after the program gave it its
    // outer size: the frame must come out of the client area, not add to the outer size.
    const FrameInsets insets = measuredInsets();
    const wxSize wanted = fittedSize(wxSize(state->rect.Width(), state->rect.Height()));
    if (insets != sizedFor_ && GetSize() != wanted) {
        sizedFor_ = insets;
        RenderGuard guard;
        SetSize(wanted);
        tellLayerTheSize(*state, wanted);
    }
    // The layer learns the client area that is left, and paints all of it again.
    input::Reframed(handle_, measuredInsets());
}

wxSize TopLevelFrame::fittedSize(wxSize outer) const {
    // The program gives its window a size in pixels, made for the font and the screen of its
    // own desktop. Here the controls are laid out from the font in use, at the user's size
    // and DPI: the window grows, never shrinks, until its client area holds every control
    // with the margins the template leaves at its left and top repeated at the right and the
    // bottom.
    bool any = false;
    wxRect extent;
    for (const wxWindow* child : client_->GetChildren()) {
        if (!child->IsShown()) {
            continue;
        }
        extent = any ? extent.Union(child->GetRect()) : child->GetRect();
        any = true;
    }
    if (!any) {
        return outer;
    }
    const FrameInsets insets = measuredInsets();
    const int width =
        extent.GetRight() + 1 + std::max(0, extent.GetLeft()) + insets.left + insets.right;
    const int height =
        extent.GetBottom() + 1 + std::max(0, extent.GetTop()) + insets.top + insets.bottom;
    return wxSize(std::max(outer.x, width), std::max(outer.y, height));
}

void TopLevelFrame::tellLayerTheSize(const WindowState& state, wxSize size) const {
    if (size.x != state.rect.Width() || size.y != state.rect.Height()) {
        input::Resized(handle_, size.x, size.y);
    }
}

void TopLevelFrame::onIconize(wxIconizeEvent& event) {
    event.Skip();
    const WindowState* state = FindWindowState(handle_);
    if (RenderGuard::active() || state == nullptr || state->iconic == event.IsIconized()) {
        return;
    }
    if (event.IsIconized()) {
        input::Minimise(handle_);
    } else {
        input::Restore(handle_);
    }
}

} // namespace platform::ui::wx
