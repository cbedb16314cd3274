/*
 * Builds the whole box in the constructor: an optional icon beside the wrapped text, with the OK
 * button in a row below. The two accessors then report what was really built, not what the caller
 * asked for. The steps are ordered, since text, wrapping, fitting and centring each depend on the
 * one before.
 */
#include "platform/ui/wx/MessageBoxDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/ui/Messages.h"

namespace platform::ui::wx {

namespace {

// The mask drops the button bits, so MB_OK | MB_ICONWARNING gives wxART_WARNING. A type without a
// known icon gives an empty id, which the constructor takes as no icon.
wxArtID IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return wxART_ERROR;
    case MB_ICONWARNING:
        return wxART_WARNING;
    case MB_ICONINFORMATION:
        return wxART_INFORMATION;
    default:
        return wxArtID();
    }
}

// Lines longer than this wrap, as the desktop's boxes do.
constexpr int kWrapWidth = 420;
constexpr int kSpacing = 12;

} // namespace

MessageBoxDialog::MessageBoxDialog(wxWindow* owner, const wxString& text, const wxString& caption,
                                   UINT type)
    : wxDialog(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
    auto* message = new wxBoxSizer(wxHORIZONTAL);
    if (const wxArtID wanted = IconFor(type); !wanted.empty()) {
        const wxBitmap icon = wxArtProvider::GetBitmap(wanted, wxART_MESSAGE_BOX);
        if (icon.IsOk()) {
            message->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALIGN_TOP | wxRIGHT,
                         kSpacing);
            // Set only once the bitmap is in the box, so iconId_ stays empty when the art provider
            // has none.
            iconId_ = wanted;
        }
    }
    auto* label = new wxStaticText(this, wxID_ANY, wxString());
    // Shown as written: an ampersand in a message is not a mnemonic.
    label->SetLabelText(text);
    // Wrapping breaks the text already set, so it follows SetLabelText, and it precedes the fit so
    // that the box is measured with its final lines.
    label->Wrap(kWrapWidth);
    message->Add(label, 1, wxALIGN_CENTER_VERTICAL);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(message, 1, wxEXPAND | wxALL, kSpacing);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    column->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kSpacing);
    SetSizerAndFit(column);
    // OK is the only answer: Enter, Escape and the close button give it.
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
    ok->SetDefault();
    ok->SetFocus();
    CentreOnParent();
}

// Children come in creation order, and the cast skips the icon and the label, leaving just "OK".
std::vector<std::string> MessageBoxDialog::buttonLabels() const {
    std::vector<std::string> labels;
    for (const wxWindow* child : GetChildren()) {
        if (const auto* button = dynamic_cast<const wxButton*>(child)) {
            labels.push_back(button->GetLabel().utf8_string());
        }
    }
    return labels;
}

} // namespace platform::ui::wx
