#pragma once

#include <memory>
#include <optional>
#include <string>

#include <wx/font.h>
#include <wx/window.h>

#include "platform/ui/Backend.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/WindowState.h"

namespace platform::ui::wx {

class ProgressBarWidget;

// The native widget of one child control, and the road between them: the control's state in
// the layer is drawn onto the widget (Render), and what the user does to the widget becomes
// the messages that action causes, posted to the queue (never a handler call).
class NativeControl {
public:
    // Creates the widget for `state` on the dialog's client area.
    NativeControl(wxWindow* clientArea, const WindowState& state, const wxFont& font);
    ~NativeControl();
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    wxWindow* widget() const { return widget_; }
    WindowHandle handle() const { return handle_; }
    // The progress bar widget, or nullptr for other controls.
    ProgressBarWidget* progressBar() const;

    void render(const WindowState& state, WindowChange change);
    // The colours the dialog answers for this control: the background of edit fields and
    // the text of everything that is not a push button.
    void applyColours(const ControlColors& colours);
    // Removes the widget now (the window is gone): its handlers are disconnected and its
    // drop-down list closed first, so that nothing of the teardown comes back as input.
    void destroy();

private:
    enum class Kind {
        Text,
        Picture,
        PushButton,
        RadioButton,
        CheckBox,
        GroupBox,
        Edit,
        ComboBox,
        Progress
    };

    static Kind kindOf(const WindowState& state);
    void createWidget(wxWindow* parent, const WindowState& state);
    void bindInput();
    void unbindInput();
    void layout(const WindowState& state);
    void renderText(const WindowState& state);
    void showWholeOrEnd(const wxString& text);
    void renderControlData(const WindowState& state);
    // Shows the layer's combo box selection (and its text) on the widget.
    void syncComboSelection(const WindowState& state);
    wxString nativeText() const;

    void onClicked(wxCommandEvent& event);
    void onTextTyped(wxCommandEvent& event);
    void onItemChosen(wxCommandEvent& event);
    void onFocused(wxFocusEvent& event);
    void onFocusLeft(wxFocusEvent& event);
    // The event a click on this kind of widget raises; wxEVT_NULL for none.
    wxEventType clickEvent() const;
    // A combo box's edit field, which has its keyboard focus; nullptr for other controls.
    wxWindow* focusField() const;

    WindowHandle handle_;
    WindowHandle dialog_;
    Kind kind_;
    wxWindow* widget_ = nullptr;
    // Radio buttons: a hidden button sharing the widget's native group, checked to show the
    // widget unchecked (GTK keeps one button of a group checked).
    wxWindow* uncheckedTwin_ = nullptr;
    // Text the user typed that the queue has not applied yet: the layer's states in between
    // are its prefixes and are not drawn back onto the widget.
    std::optional<std::string> typed_;
    // The colours last taken from the dialog; invalid: the theme's own.
    wxColour textColour_;
    // The control had the keyboard focus when it was disabled.
    bool focusLostToDisabling_ = false;
    wxColour backgroundColour_;
};

} // namespace platform::ui::wx
