#pragma once

#include <wx/font.h>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

namespace platform::ui::wx {

// The font a dialog template names ("Segoe UI Symbol", "MS Shell Dlg", ...), or the desktop's
// own sans font at the template's size and weight when this machine has no such face.
wxFont MakeDialogFont(const DialogFont& font);

// Dialog base units of a font as the desktop defines them: the average width of the 52 Latin
// letters, rounded, and the character height.
BaseUnits MeasureBaseUnits(const wxFont& font);

} // namespace platform::ui::wx
