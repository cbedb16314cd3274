#include "platform/ui/wx/NativeControl.h"

#include <algorithm>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combo.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/Messages.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/wx/ControlMetrics.h"
#include "platform/ui/wx/GtkCalls.h"
#include "platform/ui/wx/ProgressBarWidget.h"
#include "platform/ui/wx/RenderGuard.h"
#include "platform/ui/wx/ResourceArt.h"

namespace platform::ui::wx {

namespace {

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxColour ToColour(COLORREF colour) {
    return wxColour(static_cast<unsigned char>(GetRValue(colour)),
                    static_cast<unsigned char>(GetGValue(colour)),
                    static_cast<unsigned char>(GetBValue(colour)));
}

// The icon size of a static icon control, as the desktop draws SS_ICON.
constexpr int kStaticIconSize = 32;

// A radio button that is a tab stop only while it is checked, as the desktop keeps automatic
// radio buttons: Tab enters a group at its checked button.
class RadioWidget final : public wxRadioButton {
public:
    using wxRadioButton::wxRadioButton;

    bool AcceptsFocusFromKeyboard() const override {
        return GetValue() && wxRadioButton::AcceptsFocusFromKeyboard();
    }
};

// A combo box whose list selection can change without touching the edit field (wx's own
// Select(-1) empties it, which would wipe what the user is typing).
class ComboWidget final : public wxOwnerDrawnComboBox {
public:
    using wxOwnerDrawnComboBox::wxOwnerDrawnComboBox;

    void selectKeepingText(int index) {
        EnsurePopupControl();
        GetVListBoxComboPopup()->SetSelection(index);
    }
};

wxArrayString ItemsOf(const wxOwnerDrawnComboBox& box) {
    wxArrayString items;
    for (unsigned i = 0; i < box.GetCount(); ++i) {
        items.Add(box.GetString(i));
    }
    return items;
}

} // namespace

NativeControl::NativeControl(wxWindow* clientArea, const WindowState& state, const wxFont& font)
    : handle_(state.handle), dialog_(state.parent), kind_(kindOf(state)) {
    RenderGuard guard;
    createWidget(clientArea, state);
    widget_->SetFont(font);
    layout(state);
    renderControlData(state);
    widget_->Enable(state.enabled);
    widget_->Show(state.visible);
    bindInput();
}

NativeControl::~NativeControl() = default;

void NativeControl::destroy() {
    if (widget_ != nullptr) {
        unbindInput();
        if (auto* combo = dynamic_cast<wxComboCtrl*>(widget_);
            combo != nullptr && combo->IsPopupShown()) {
            RenderGuard guard;
            combo->HidePopup();
        }
    }
    if (uncheckedTwin_ != nullptr) {
        uncheckedTwin_->Destroy();
        uncheckedTwin_ = nullptr;
    }
    if (widget_ != nullptr) {
        widget_->Destroy();
        widget_ = nullptr;
    }
}

ProgressBarWidget* NativeControl::progressBar() const {
    return kind_ == Kind::Progress ? static_cast<ProgressBarWidget*>(widget_) : nullptr;
}

NativeControl::Kind NativeControl::kindOf(const WindowState& state) {
    switch (state.cls) {
    case WindowClass::Static: {
        const unsigned type = state.style & SS_TYPEMASK;
        return type == SS_BITMAP || type == SS_ICON ? Kind::Picture : Kind::Text;
    }
    case WindowClass::Button:
        switch (state.style & BS_TYPEMASK) {
        case BS_GROUPBOX:
            return Kind::GroupBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return Kind::RadioButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return Kind::CheckBox;
        default:
            return Kind::PushButton;
        }
    case WindowClass::Edit:
        return Kind::Edit;
    case WindowClass::ComboBox:
        return Kind::ComboBox;
    case WindowClass::ProgressBar:
        return Kind::Progress;
    case WindowClass::Dialog:
        break;
    }
    return Kind::Text;
}

void NativeControl::createWidget(wxWindow* parent, const WindowState& state) {
    const wxString text = FromUtf8(state.text);
    const wxPoint at(state.rect.left, state.rect.top);
    const wxSize size(state.rect.Width(), state.rect.Height());
    switch (kind_) {
    case Kind::Text: {
        long align = wxALIGN_LEFT;
        if ((state.style & SS_TYPEMASK) == SS_CENTER) {
            align = wxALIGN_CENTRE_HORIZONTAL;
        }
        auto* label =
            new wxStaticText(parent, wxID_ANY, wxString(), at, size, align | wxST_NO_AUTORESIZE);
        widget_ = label;
        renderText(state);
        return;
    }
    case Kind::Picture: {
        // Pictures show at their own size, from the control's top left corner.
        const bool icon = (state.style & SS_TYPEMASK) == SS_ICON;
        const wxBitmap picture = icon ? LoadIconBitmap(state.imageId, kStaticIconSize)
                                      : LoadBitmapResource(state.imageId);
        widget_ = new wxStaticBitmap(parent, wxID_ANY, picture, at,
                                     picture.IsOk() ? picture.GetSize() : size);
        return;
    }
    case Kind::PushButton: {
        auto* button = new wxButton(parent, wxID_ANY, text, at, size, wxBU_EXACTFIT);
        if ((state.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            button->SetDefault();
        }
        widget_ = button;
        return;
    }
    case Kind::RadioButton:
        // Each radio button stands alone natively: the layer unchecks the rest of its group,
        // and a group may have none checked, which GTK's own groups cannot show.
        widget_ = new RadioWidget(parent, wxID_ANY, text, at, size, wxRB_GROUP);
        uncheckedTwin_ = new wxRadioButton(parent, wxID_ANY, wxString(), at, wxSize(0, 0));
        uncheckedTwin_->Hide();
        static_cast<wxRadioButton*>(uncheckedTwin_)->SetValue(true);
        return;
    case Kind::CheckBox:
        widget_ = new wxCheckBox(parent, wxID_ANY, text, at, size);
        return;
    case Kind::GroupBox:
        widget_ = new wxStaticBox(parent, wxID_ANY, text, at, size);
        return;
    case Kind::Edit:
        widget_ = new wxTextCtrl(parent, wxID_ANY, text, at, size);
        return;
    case Kind::ComboBox: {
        const long type = (state.style & 0x3u) == CBS_DROPDOWNLIST ? wxCB_READONLY : wxCB_DROPDOWN;
        auto* box =
            new ComboWidget(parent, wxID_ANY, text, at, wxSize(size.x, -1), 0, nullptr, type);
        box->SetButtonPosition(kComboButtonWidth);
        // GTK's entry pads its text by 8 pixels a side and stands 34 pixels tall: the narrow
        // boxes of the templates would cut their text, and stand taller than the buttons
        // beside them.
        if (wxTextCtrl* field = box->GetTextCtrl()) {
            const std::string css =
                "entry { min-height: 0; padding: " + std::to_string(kComboTextPaddingY) + "px " +
                std::to_string(kComboTextPadding) + "px; }";
            ApplyWidgetCss(*field, css.c_str());
            field->InvalidateBestSize();
        }
        box->InvalidateBestSize();
        widget_ = box;
        return;
    }
    case Kind::Progress:
        widget_ = new ProgressBarWidget(parent, at, size);
        return;
    }
}

wxEventType NativeControl::clickEvent() const {
    switch (kind_) {
    case Kind::PushButton:
        return wxEVT_BUTTON;
    case Kind::RadioButton:
        return wxEVT_RADIOBUTTON;
    case Kind::CheckBox:
        return wxEVT_CHECKBOX;
    default:
        return wxEVT_NULL;
    }
}

wxWindow* NativeControl::focusField() const {
    return kind_ == Kind::ComboBox ? static_cast<wxOwnerDrawnComboBox*>(widget_)->GetTextCtrl()
                                   : nullptr;
}

void NativeControl::bindInput() {
    if (const wxEventType click = clickEvent(); click != wxEVT_NULL) {
        widget_->Bind(wxEventTypeTag<wxCommandEvent>(click), &NativeControl::onClicked, this);
    } else if (kind_ == Kind::Edit || kind_ == Kind::ComboBox) {
        widget_->Bind(wxEVT_TEXT, &NativeControl::onTextTyped, this);
        if (kind_ == Kind::ComboBox) {
            widget_->Bind(wxEVT_COMBOBOX, &NativeControl::onItemChosen, this);
        }
    } else {
        return;
    }
    widget_->Bind(wxEVT_SET_FOCUS, &NativeControl::onFocused, this);
    // A combo box's keyboard focus is in its edit field.
    if (wxWindow* field = focusField()) {
        field->Bind(wxEVT_SET_FOCUS, &NativeControl::onFocused, this);
    }
    if (kind_ == Kind::Edit) {
        widget_->Bind(wxEVT_KILL_FOCUS, &NativeControl::onFocusLeft, this);
    } else if (wxWindow* field = focusField()) {
        field->Bind(wxEVT_KILL_FOCUS, &NativeControl::onFocusLeft, this);
    }
}

void NativeControl::unbindInput() {
    // Unbinding what was never bound does nothing.
    if (const wxEventType click = clickEvent(); click != wxEVT_NULL) {
        widget_->Unbind(wxEventTypeTag<wxCommandEvent>(click), &NativeControl::onClicked, this);
    }
    widget_->Unbind(wxEVT_TEXT, &NativeControl::onTextTyped, this);
    widget_->Unbind(wxEVT_COMBOBOX, &NativeControl::onItemChosen, this);
    widget_->Unbind(wxEVT_SET_FOCUS, &NativeControl::onFocused, this);
    widget_->Unbind(wxEVT_KILL_FOCUS, &NativeControl::onFocusLeft, this);
    if (wxWindow* field = focusField()) {
        field->Unbind(wxEVT_SET_FOCUS, &NativeControl::onFocused, this);
        field->Unbind(wxEVT_KILL_FOCUS, &NativeControl::onFocusLeft, this);
    }
}

void NativeControl::render(const WindowState& state, WindowChange change) {
    RenderGuard guard;
    switch (change) {
    case WindowChange::Text:
        renderText(state);
        break;
    case WindowChange::Enabled: {
        // GTK leaves a window whose focused control is disabled with no focus at all, so
        // that Enter and Escape reach nothing: the control takes the focus back when it is
        // enabled again (the dialog still has it as its focus, as the desktop's does), unless
        // the user has put the focus elsewhere in its window meanwhile.
        const wxWindow* focus = wxWindow::FindFocus();
        const bool focused = focus != nullptr && (focus == widget_ || focus == focusField());
        if (!state.enabled && focused) {
            focusLostToDisabling_ = true;
        }
        widget_->Enable(state.enabled);
        if (state.enabled && focusLostToDisabling_) {
            focusLostToDisabling_ = false;
            // wx learns of GTK's focus change only later: the control itself counts as
            // having lost it.
            wxWindow* now = wxWindow::FindFocus();
            if (now == nullptr || now == widget_ || now == focusField() ||
                wxGetTopLevelParent(now) != wxGetTopLevelParent(widget_)) {
                widget_->SetFocus();
            }
        }
        // Typing that was on its way when the control (or its dialog) stopped taking input
        // has been dropped by the layer: show the layer's text again.
        if (typed_) {
            typed_.reset();
            renderText(state);
        }
        break;
    }
    case WindowChange::Visible:
        widget_->Show(state.visible);
        break;
    case WindowChange::Geometry:
        layout(state);
        break;
    case WindowChange::Control:
        renderControlData(state);
        break;
    case WindowChange::ToolTip:
        // A combo box's text field covers most of it: the tip is the field's too.
        for (wxWindow* window : {widget_, focusField()}) {
            if (window == nullptr) {
                continue;
            }
            if (state.toolTip.empty()) {
                window->UnsetToolTip();
            } else {
                window->SetToolTip(FromUtf8(state.toolTip));
            }
        }
        break;
    case WindowChange::Iconic:
    case WindowChange::Icon:
    case WindowChange::SystemMenu:
    case WindowChange::Focus:
        break;
    }
}

void NativeControl::layout(const WindowState& state) {
    const Rect& r = state.rect;
    wxRect place(r.left, r.top, r.Width(), r.Height());
    switch (kind_) {
    case Kind::Picture:
    case Kind::GroupBox:
    case Kind::Progress:
        break;
    case Kind::ComboBox:
        // The template's height includes the drop-down list; the closed box is as tall as
        // its edit field needs (wx would take a native combo box's height, which ignores the
        // field's style).
        place.height = focusField()->GetCharHeight() + 2 * (kComboTextPaddingY + kComboBorder);
        break;
    default: {
        // GTK widgets need more room than the classic controls the templates were made for:
        // a control never gets less than its natural size. Labels grow to the right (their
        // text stays where the template puts it); buttons and edit boxes grow about their
        // centre; everything stays centred on its template line.
        const wxSize natural = widget_->GetBestSize();
        const int width = std::max(place.width, natural.x);
        const int height = std::max(place.height, natural.y);
        const bool leftAligned =
            kind_ == Kind::Text || kind_ == Kind::RadioButton || kind_ == Kind::CheckBox;
        if (!leftAligned) {
            place.x -= (width - place.width) / 2;
        }
        place.y -= (height - place.height) / 2;
        place.width = width;
        place.height = height;
        break;
    }
    }
    if (kind_ == Kind::Picture) {
        place.SetSize(widget_->GetSize());
    }
    widget_->SetSize(place);
}

wxString NativeControl::nativeText() const {
    if (kind_ == Kind::Edit) {
        return static_cast<wxTextCtrl*>(widget_)->GetValue();
    }
    if (kind_ == Kind::ComboBox) {
        return static_cast<wxOwnerDrawnComboBox*>(widget_)->GetValue();
    }
    return widget_->GetLabel();
}

void NativeControl::renderText(const WindowState& state) {
    const wxString text = FromUtf8(state.text);
    switch (kind_) {
    case Kind::Text:
        if ((state.style & SS_NOPREFIX) != 0) {
            static_cast<wxStaticText*>(widget_)->SetLabelText(text);
        } else {
            widget_->SetLabel(text);
        }
        return;
    case Kind::PushButton:
    case Kind::RadioButton:
    case Kind::CheckBox:
    case Kind::GroupBox:
        widget_->SetLabel(text);
        return;
    case Kind::Edit:
    case Kind::ComboBox:
        if (typed_) {
            if (typed_->starts_with(state.text)) {
                // The layer is still applying the typed characters (or has just finished).
                if (*typed_ == state.text) {
                    typed_.reset();
                    syncComboSelection(state);
                }
                return;
            }
            typed_.reset(); // the program set a text of its own
        }
        if (nativeText() != text) {
            if (kind_ == Kind::Edit) {
                static_cast<wxTextCtrl*>(widget_)->ChangeValue(text);
            } else {
                static_cast<wxOwnerDrawnComboBox*>(widget_)->ChangeValue(text);
            }
            showWholeOrEnd(text);
        }
        return;
    case Kind::Picture:
    case Kind::Progress:
        return;
    }
}

void NativeControl::showWholeOrEnd(const wxString& text) {
    // A text wider than its field (a long port or image path) shows its end, where the name
    // that tells one from another is, and the whole of it as a tooltip.
    auto* entry = dynamic_cast<wxTextEntry*>(widget_);
    wxWindow* field = kind_ == Kind::ComboBox ? focusField() : widget_;
    if (entry == nullptr || field == nullptr) {
        return;
    }
    const bool fits = field->GetTextExtent(text).x <= field->GetClientSize().x;
    entry->SetInsertionPointEnd();
    field->SetToolTip(fits ? wxString() : text);
}

void NativeControl::renderControlData(const WindowState& state) {
    if (const auto* button = std::get_if<ButtonData>(&state.data)) {
        const bool checked = button->check == BST_CHECKED;
        if (kind_ == Kind::RadioButton) {
            auto* radio = static_cast<wxRadioButton*>(widget_);
            if (radio->GetValue() != checked) {
                static_cast<wxRadioButton*>(checked ? widget_ : uncheckedTwin_)->SetValue(true);
            }
            // Only a checked radio button is a tab stop: GTK rebuilds the tab order when idle.
            widget_->GetParent()->m_dirtyTabOrder = true;
        } else if (kind_ == Kind::CheckBox) {
            auto* box = static_cast<wxCheckBox*>(widget_);
            if (box->GetValue() != checked) {
                box->SetValue(checked);
            }
        }
        return;
    }
    if (const auto* combo = std::get_if<ComboBoxData>(&state.data)) {
        auto* box = static_cast<wxOwnerDrawnComboBox*>(widget_);
        wxArrayString items;
        for (const std::string& item : combo->items) {
            items.Add(FromUtf8(item));
        }
        if (ItemsOf(*box) != items) {
            box->Set(items); // also empties the edit field: the text is drawn again below
        }
        if (!typed_) {
            syncComboSelection(state);
        }
        renderText(state);
        return;
    }
    if (const auto* progress = std::get_if<ProgressData>(&state.data)) {
        auto* bar = static_cast<ProgressBarWidget*>(widget_);
        bar->setRange(progress->low, progress->high);
        bar->setValue(progress->pos);
        bar->setBarColour(progress->barColor == CLR_DEFAULT ? wxColour()
                                                            : ToColour(progress->barColor));
    }
}

void NativeControl::syncComboSelection(const WindowState& state) {
    const auto* combo = std::get_if<ComboBoxData>(&state.data);
    if (kind_ != Kind::ComboBox || combo == nullptr) {
        return;
    }
    auto* box = static_cast<ComboWidget*>(widget_);
    if (box->GetSelection() == combo->curSel) {
        return;
    }
    // The edit field shows the layer's text, drawn separately.
    box->selectKeepingText(combo->curSel);
}

void NativeControl::applyColours(const ControlColors& colours) {
    // Push buttons keep the theme's face and text, as classic ones keep theirs, and progress
    // bars ask for no colours. Everything else stands on a background the dialog chose (the
    // client area it painted, or the field's own brush), which a theme's text colour may not
    // be readable on (light text of a dark theme on the dialog's white): its text is the
    // colour the dialog set for it, as the desktop draws such controls.
    if (kind_ == Kind::PushButton || kind_ == Kind::Picture || kind_ == Kind::Progress) {
        return;
    }
    const wxColour text = colours.brush ? ToColour(colours.textColor) : wxColour();
    if (text != textColour_) {
        textColour_ = text;
        for (wxWindow* part : {widget_, focusField()}) {
            if (part != nullptr) {
                part->SetForegroundColour(text.IsOk() ? text : wxNullColour);
                part->Refresh();
            }
        }
    }
    // Only edit fields paint a background of their own. GTK draws labels, radio buttons,
    // check boxes and group boxes transparently over the dialog's client area, which is
    // painted with the colour the dialog answers, so they show it already; a colour set on
    // them would replace the picture of the radio's dot and the check mark.
    if (kind_ != Kind::Edit && kind_ != Kind::ComboBox) {
        return;
    }
    const wxColour background = colours.brush ? ToColour(colours.brush.color()) : wxColour();
    if (background != backgroundColour_) {
        backgroundColour_ = background;
        for (wxWindow* part : {widget_, focusField()}) {
            if (part != nullptr) {
                part->SetBackgroundColour(background.IsOk() ? background : wxNullColour);
                part->Refresh();
            }
        }
    }
}

void NativeControl::onClicked(wxCommandEvent&) {
    if (RenderGuard::active()) {
        return;
    }
    // A click is button-down then button-up; the control's procedure decides what it means
    // (a disabled control ignores it, a radio button checks itself and unchecks its group).
    input::Click(dialog_, Window(handle_).GetDlgCtrlID());
}

void NativeControl::onTextTyped(wxCommandEvent&) {
    if (RenderGuard::active()) {
        return;
    }
    const wxString now = nativeText();
    if (kind_ == Kind::ComboBox) {
        // Picking from the list also changes the text; the choice itself follows as
        // wxEVT_COMBOBOX and carries the selection.
        auto* box = static_cast<wxOwnerDrawnComboBox*>(widget_);
        const int picked = box->GetSelection();
        if (picked != wxNOT_FOUND && box->GetString(static_cast<unsigned>(picked)) == now) {
            return;
        }
    }
    // wx reports a change that leaves the text as it was, too: closing the list writes the
    // field's own text back. Typing it again would take the layer's text through its
    // prefixes, the first character alone, where the program would read it meanwhile.
    std::string text = ToUtf8(now);
    const WindowState* state = FindWindowState(handle_);
    if (typed_ ? *typed_ == text : state != nullptr && state->text == text) {
        return;
    }
    typed_ = std::move(text);
    input::TypeText(dialog_, Window(handle_).GetDlgCtrlID(), *typed_);
}

void NativeControl::onItemChosen(wxCommandEvent&) {
    if (RenderGuard::active()) {
        return;
    }
    const int picked = static_cast<wxOwnerDrawnComboBox*>(widget_)->GetSelection();
    if (picked != wxNOT_FOUND) {
        typed_.reset();
        input::SelectItem(dialog_, Window(handle_).GetDlgCtrlID(), picked);
    }
}

void NativeControl::onFocused(wxFocusEvent& event) {
    event.Skip();
    if (RenderGuard::active()) {
        return;
    }
    // The dialog's idea of the focused control follows the keyboard, in queue order, so
    // that Enter goes to the push button the user tabbed to.
    if (const WindowState* state = FindWindowState(handle_)) {
        const WindowHandle handle = handle_;
        state->queue->postCall([handle] { Window(handle).SetFocus(); });
    }
}

void NativeControl::onFocusLeft(wxFocusEvent& event) {
    event.Skip();
    // A field shows its selection only while it has the keyboard, as the desktop's edit
    // fields do; Tab back into it selects its whole text again.
    if (auto* entry = dynamic_cast<wxTextEntry*>(widget_)) {
        RenderGuard guard;
        entry->SelectNone();
    }
}

} // namespace platform::ui::wx
