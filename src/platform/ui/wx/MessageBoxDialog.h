#pragma once

#include <wx/artprov.h>
#include <wx/dialog.h>

#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace platform::ui::wx {

// A message box as the desktop shows one: the icon its type names (warning, information,
// error) beside the text, and an OK button that Enter, Escape and the close button also
// answer. GTK's own message dialog shows no icon any more, so boxes could be told apart only
// by their caption.
class MessageBoxDialog final : public wxDialog {
public:
    MessageBoxDialog(wxWindow* owner, const wxString& text, const wxString& caption, UINT type);

    // The icon the box shows; empty for a box without one.
    const wxArtID& iconId() const { return iconId_; }
    // The labels of its buttons, in order.
    std::vector<std::string> buttonLabels() const;

private:
    wxArtID iconId_;
};

} // namespace platform::ui::wx
