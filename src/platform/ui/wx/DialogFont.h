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

// The font for the controls of a dialog laid out with `units`: `font` itself, or made smaller
// in half points (not below kSmallestControlPoints) until every text the template gives fits
// the room the template leaves it. A label's room reaches to the nearest control to its right
// on its line; a combo box's is its edit field. The template was made for a face that this
// machine may not have, and the faces that stand in for it are wider.
wxFont FitControlFont(const wxFont& font, BaseUnits units, const DialogTemplate& dialog);

} // namespace platform::ui::wx
