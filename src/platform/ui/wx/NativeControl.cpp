#include "platform/ui/wx/NativeControl.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/wx/ProgressBarWidget.h"
#include "platform/ui/wx/RenderGuard.h"
#include "platform/ui/wx/ResourceArt.h"

namespace platform::ui::wx {

namespace {

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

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
// The drop-down button of a combo box, as wide as a scroll bar: GTK's own combo box has a
// button twice as wide, which leaves the narrow boxes of the templates no room for text.
constexpr int kComboButtonWidth = 18;

// A combo box whose list selection can change without touching the edit field (wx's own
// Select(-1) empties it, which would wipe what the user is typing).
class ComboWidget final : public wxOwnerDrawnComboBox {
public:
    using wxOwnerDrawnComboBox::wxOwnerDrawnComboBox;

    void SelectKeepingText(int index) {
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
    : m_handle(state.handle), m_dialog(state.parent), m_kind(KindOf(state)) {
    RenderGuard guard;
    CreateWidget(clientArea, state);
    m_widget->SetFont(font);
    Layout(state);
    RenderControlData(state);
    m_widget->Enable(state.enabled);
    m_widget->Show(state.visible);
    BindInput();
}

NativeControl::~NativeControl() = default;

void NativeControl::Destroy() {
    if (m_uncheckedTwin != nullptr) {
        m_uncheckedTwin->Destroy();
        m_uncheckedTwin = nullptr;
    }
    if (m_widget != nullptr) {
        m_widget->Destroy();
        m_widget = nullptr;
    }
}

ProgressBarWidget* NativeControl::ProgressBar() const {
    return m_kind == Kind::Progress ? static_cast<ProgressBarWidget*>(m_widget) : nullptr;
}

NativeControl::Kind NativeControl::KindOf(const WindowState& state) {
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

void NativeControl::CreateWidget(wxWindow* parent, const WindowState& state) {
    const wxString text = FromUtf8(state.text);
    const wxPoint at(state.rect.left, state.rect.top);
    const wxSize size(state.rect.Width(), state.rect.Height());
    switch (m_kind) {
    case Kind::Text: {
        long align = wxALIGN_LEFT;
        if ((state.style & SS_TYPEMASK) == SS_CENTER) {
            align = wxALIGN_CENTRE_HORIZONTAL;
        }
        auto* label = new wxStaticText(parent, wxID_ANY, wxString(), at, size,
                                       align | wxST_NO_AUTORESIZE);
        m_widget = label;
        RenderText(state);
        return;
    }
    case Kind::Picture: {
        // Pictures show at their own size, from the control's top left corner.
        const bool icon = (state.style & SS_TYPEMASK) == SS_ICON;
        const wxBitmap picture = icon ? LoadIconBitmap(state.imageId, kStaticIconSize)
                                      : LoadBitmapResource(state.imageId);
        m_widget = new wxStaticBitmap(parent, wxID_ANY, picture, at,
                                      picture.IsOk() ? picture.GetSize() : size);
        return;
    }
    case Kind::PushButton: {
        auto* button = new wxButton(parent, wxID_ANY, text, at, size, wxBU_EXACTFIT);
        if ((state.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            button->SetDefault();
        }
        m_widget = button;
        return;
    }
    case Kind::RadioButton:
        // Each radio button stands alone natively: the layer unchecks the rest of its group,
        // and a group may have none checked, which GTK's own groups cannot show.
        m_widget = new wxRadioButton(parent, wxID_ANY, text, at, size, wxRB_GROUP);
        m_uncheckedTwin = new wxRadioButton(parent, wxID_ANY, wxString(), at, wxSize(0, 0));
        m_uncheckedTwin->Hide();
        static_cast<wxRadioButton*>(m_uncheckedTwin)->SetValue(true);
        return;
    case Kind::CheckBox:
        m_widget = new wxCheckBox(parent, wxID_ANY, text, at, size);
        return;
    case Kind::GroupBox:
        m_widget = new wxStaticBox(parent, wxID_ANY, text, at, size);
        return;
    case Kind::Edit:
        m_widget = new wxTextCtrl(parent, wxID_ANY, text, at, size);
        return;
    case Kind::ComboBox: {
        const long type = (state.style & 0x3u) == CBS_DROPDOWNLIST ? wxCB_READONLY : wxCB_DROPDOWN;
        auto* box = new ComboWidget(parent, wxID_ANY, text, at, wxSize(size.x, -1), 0, nullptr, type);
        box->SetButtonPosition(kComboButtonWidth);
        m_widget = box;
        return;
    }
    case Kind::Progress:
        m_widget = new ProgressBarWidget(parent, at, size);
        return;
    }
}

void NativeControl::BindInput() {
    switch (m_kind) {
    case Kind::PushButton:
        m_widget->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClicked(); });
        break;
    case Kind::RadioButton:
        m_widget->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnClicked(); });
        break;
    case Kind::CheckBox:
        m_widget->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnClicked(); });
        break;
    case Kind::Edit:
        m_widget->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTextTyped(); });
        break;
    case Kind::ComboBox:
        m_widget->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTextTyped(); });
        m_widget->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnItemChosen(); });
        break;
    case Kind::Text:
    case Kind::Picture:
    case Kind::GroupBox:
    case Kind::Progress:
        return;
    }
    const auto focused = [this](wxFocusEvent& event) {
        event.Skip();
        OnFocused();
    };
    m_widget->Bind(wxEVT_SET_FOCUS, focused);
    // A combo box's keyboard focus is in its edit field.
    if (m_kind == Kind::ComboBox) {
        if (wxTextCtrl* field = static_cast<wxOwnerDrawnComboBox*>(m_widget)->GetTextCtrl()) {
            field->Bind(wxEVT_SET_FOCUS, focused);
        }
    }
}

void NativeControl::Render(const WindowState& state, WindowChange change) {
    RenderGuard guard;
    switch (change) {
    case WindowChange::Text:
        RenderText(state);
        break;
    case WindowChange::Enabled:
        m_widget->Enable(state.enabled);
        // Typing that was on its way when the control (or its dialog) stopped taking input
        // has been dropped by the layer: show the layer's text again.
        if (m_typed) {
            m_typed.reset();
            RenderText(state);
        }
        break;
    case WindowChange::Visible:
        m_widget->Show(state.visible);
        break;
    case WindowChange::Geometry:
        Layout(state);
        break;
    case WindowChange::Control:
        RenderControlData(state);
        break;
    case WindowChange::Iconic:
    case WindowChange::Icon:
    case WindowChange::SystemMenu:
    case WindowChange::Focus:
        break;
    }
}

void NativeControl::Layout(const WindowState& state) {
    const Rect& r = state.rect;
    wxRect place(r.left, r.top, r.Width(), r.Height());
    switch (m_kind) {
    case Kind::Picture:
    case Kind::GroupBox:
    case Kind::Progress:
        break;
    case Kind::ComboBox:
        // The template's height includes the drop-down list; the closed box is as tall as
        // the widget needs, centred on the edit field's line (the template's top 12 units).
        place.height = m_widget->GetBestSize().y;
        break;
    default: {
        // GTK widgets need more room than the classic controls the templates were made for:
        // a control never gets less than its natural size. Labels grow to the right (their
        // text stays where the template puts it); buttons and edit boxes grow about their
        // centre; everything stays centred on its template line.
        const wxSize natural = m_widget->GetBestSize();
        const int width = std::max(place.width, natural.x);
        const int height = std::max(place.height, natural.y);
        const bool leftAligned = m_kind == Kind::Text || m_kind == Kind::RadioButton ||
                                 m_kind == Kind::CheckBox;
        if (!leftAligned) {
            place.x -= (width - place.width) / 2;
        }
        place.y -= (height - place.height) / 2;
        place.width = width;
        place.height = height;
        break;
    }
    }
    if (m_kind == Kind::Picture) {
        place.SetSize(m_widget->GetSize());
    }
    m_widget->SetSize(place);
}

wxString NativeControl::NativeText() const {
    if (m_kind == Kind::Edit) {
        return static_cast<wxTextCtrl*>(m_widget)->GetValue();
    }
    if (m_kind == Kind::ComboBox) {
        return static_cast<wxOwnerDrawnComboBox*>(m_widget)->GetValue();
    }
    return m_widget->GetLabel();
}

void NativeControl::RenderText(const WindowState& state) {
    const wxString text = FromUtf8(state.text);
    switch (m_kind) {
    case Kind::Text:
        if ((state.style & SS_NOPREFIX) != 0) {
            static_cast<wxStaticText*>(m_widget)->SetLabelText(text);
        } else {
            m_widget->SetLabel(text);
        }
        return;
    case Kind::PushButton:
    case Kind::RadioButton:
    case Kind::CheckBox:
    case Kind::GroupBox:
        m_widget->SetLabel(text);
        return;
    case Kind::Edit:
    case Kind::ComboBox:
        if (m_typed) {
            if (m_typed->starts_with(state.text)) {
                // The layer is still applying the typed characters (or has just finished).
                if (*m_typed == state.text) {
                    m_typed.reset();
                    SyncComboSelection(state);
                }
                return;
            }
            m_typed.reset(); // the program set a text of its own
        }
        if (NativeText() != text) {
            if (m_kind == Kind::Edit) {
                static_cast<wxTextCtrl*>(m_widget)->ChangeValue(text);
            } else {
                static_cast<wxOwnerDrawnComboBox*>(m_widget)->ChangeValue(text);
            }
        }
        return;
    case Kind::Picture:
    case Kind::Progress:
        return;
    }
}

void NativeControl::RenderControlData(const WindowState& state) {
    if (const auto* button = std::get_if<ButtonData>(&state.data)) {
        const bool checked = button->check == BST_CHECKED;
        if (m_kind == Kind::RadioButton) {
            auto* radio = static_cast<wxRadioButton*>(m_widget);
            if (radio->GetValue() != checked) {
                static_cast<wxRadioButton*>(checked ? m_widget : m_uncheckedTwin)->SetValue(true);
            }
        } else if (m_kind == Kind::CheckBox) {
            auto* box = static_cast<wxCheckBox*>(m_widget);
            if (box->GetValue() != checked) {
                box->SetValue(checked);
            }
        }
        return;
    }
    if (const auto* combo = std::get_if<ComboBoxData>(&state.data)) {
        auto* box = static_cast<wxOwnerDrawnComboBox*>(m_widget);
        wxArrayString items;
        for (const std::string& item : combo->items) {
            items.Add(FromUtf8(item));
        }
        if (ItemsOf(*box) != items) {
            box->Set(items); // also empties the edit field: the text is drawn again below
        }
        if (!m_typed) {
            SyncComboSelection(state);
        }
        RenderText(state);
        return;
    }
    if (const auto* progress = std::get_if<ProgressData>(&state.data)) {
        auto* bar = static_cast<ProgressBarWidget*>(m_widget);
        bar->SetRange(progress->low, progress->high);
        bar->SetValue(progress->pos);
        bar->SetBarColour(progress->barColor == CLR_DEFAULT ? wxColour()
                                                             : ToColour(progress->barColor));
    }
}

void NativeControl::SyncComboSelection(const WindowState& state) {
    const auto* combo = std::get_if<ComboBoxData>(&state.data);
    if (m_kind != Kind::ComboBox || combo == nullptr) {
        return;
    }
    auto* box = static_cast<ComboWidget*>(m_widget);
    if (box->GetSelection() == combo->curSel) {
        return;
    }
    // The edit field shows the layer's text, drawn separately.
    box->SelectKeepingText(combo->curSel);
}

void NativeControl::ApplyColours(const ControlColors& colours) {
    // Only edit fields paint a background of their own. GTK draws labels, radio buttons,
    // check boxes and group boxes transparently over the dialog's client area, which is
    // painted with the colour the dialog answers, so they show it already; a colour set on
    // them would replace the picture of the radio's dot and the check mark. Push buttons
    // keep their face colour, as classic ones do, and progress bars ask for none.
    if (m_kind != Kind::Edit && m_kind != Kind::ComboBox) {
        return;
    }
    if (colours.brush) {
        const wxColour wanted = ToColour(colours.brush.color());
        if (!m_backgroundSet || m_widget->GetBackgroundColour() != wanted) {
            m_widget->SetBackgroundColour(wanted);
            m_widget->Refresh();
            m_backgroundSet = true;
        }
    } else if (m_backgroundSet) {
        m_widget->SetBackgroundColour(wxNullColour);
        m_widget->Refresh();
        m_backgroundSet = false;
    }
}

void NativeControl::OnClicked() {
    if (RenderGuard::Active()) {
        return;
    }
    // A click is button-down then button-up; the control's procedure decides what it means
    // (a disabled control ignores it, a radio button checks itself and unchecks its group).
    input::Click(m_dialog, Window(m_handle).GetDlgCtrlID());
}

void NativeControl::OnTextTyped() {
    if (RenderGuard::Active()) {
        return;
    }
    const wxString now = NativeText();
    if (m_kind == Kind::ComboBox) {
        // Picking from the list also changes the text; the choice itself follows as
        // wxEVT_COMBOBOX and carries the selection.
        auto* box = static_cast<wxOwnerDrawnComboBox*>(m_widget);
        const int picked = box->GetSelection();
        if (picked != wxNOT_FOUND && box->GetString(static_cast<unsigned>(picked)) == now) {
            return;
        }
    }
    m_typed = ToUtf8(now);
    input::TypeText(m_dialog, Window(m_handle).GetDlgCtrlID(), *m_typed);
}

void NativeControl::OnItemChosen() {
    if (RenderGuard::Active()) {
        return;
    }
    const int picked = static_cast<wxOwnerDrawnComboBox*>(m_widget)->GetSelection();
    if (picked != wxNOT_FOUND) {
        m_typed.reset();
        input::SelectItem(m_dialog, Window(m_handle).GetDlgCtrlID(), picked);
    }
}

void NativeControl::OnFocused() {
    if (RenderGuard::Active()) {
        return;
    }
    // The dialog's idea of the focused control follows the keyboard, in queue order, so
    // that Enter goes to the push button the user tabbed to.
    if (const WindowState* state = FindWindowState(m_handle)) {
        const WindowHandle handle = m_handle;
        state->queue->postCall([handle] { Window(handle).SetFocus(); });
    }
}

} // namespace platform::ui::wx
