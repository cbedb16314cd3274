#pragma once

#include <functional>
#include <span>

#include <wx/bitmap.h>
#include <wx/combo.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "platform/ui/Backend.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/WindowState.h"

namespace platform::ui::wx {

// The client area of a dialog: the controls' parent, and the picture that the dialog's own
// painting (WM_PAINT, WM_ERASEBKGND) leaves. That picture is kept in a backing bitmap, so that
// GTK's exposures redraw it without a message.
class ClientArea final : public wxPanel {
public:
    explicit ClientArea(wxWindow* frame);

    // Carries out the operations of one paint context.
    void paint(std::span<const DrawOp> ops);
    // The colour of the pixel at (x, y) of the last painted picture (tests).
    wxColour paintedColour(int x, int y) const {
        return store_.IsOk() ? pixelAt(x, y) : wxColour();
    }

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void ensureStore();
    wxColour pixelAt(int x, int y) const;

    wxBitmap store_;
};

// A dialog's top-level window. Its state (caption, geometry, visibility, icons, minimised) is
// drawn from the layer; the user's hand on it (close button, Enter, Escape, Alt+A, the context
// menu, minimising) becomes messages posted to the queue.
class TopLevelFrame final : public wxFrame {
public:
    // Runs a native modal loop (a pop-up menu) while the queue keeps being served.
    using ModalRunner = std::function<void(const std::function<void()>&)>;

    TopLevelFrame(wxWindow* owner, const WindowState& state, const wxFont& font, ModalRunner modal);

    WindowHandle handle() const { return handle_; }
    ClientArea* client() const { return client_; }

    void render(const WindowState& state, WindowChange change);
    // The colours the dialog answers for its own background.
    void applyColours(const ControlColors& colours);
    // Frame thickness as the window manager gives it (zero without one).
    FrameInsets measuredInsets() const;
    // Closes an open drop-down list without it reporting anything (the dialog is going).
    void closeDropDowns();

private:
    void onCloseButton(wxCloseEvent& event);
    void onKey(wxKeyEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    void onIconize(wxIconizeEvent& event);
    void onFrameSize(wxSizeEvent& event);
    // `outer` grown so that the client area holds every shown control (see the .cpp).
    wxSize fittedSize(wxSize outer) const;
    // The layer learns an outer size that differs from the one it asked for.
    void tellLayerTheSize(const WindowState& state, wxSize size) const;
    // The system-menu item whose mnemonic is this letter; 0 when there is none.
    UINT systemMenuItemFor(int letter) const;
    // A combo box of this dialog whose list is open; nullptr when none is.
    wxComboCtrl* openDropDown() const;

    WindowHandle handle_;
    bool owned_;
    ClientArea* client_;
    ModalRunner modal_;
    // The frame insets for which the outer size was last put right (see OnFrameSize).
    FrameInsets sizedFor_;
};

} // namespace platform::ui::wx
