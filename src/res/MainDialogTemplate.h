#pragma once

#include "platform/ui/DialogTemplate.h"

namespace res {

// Dialog template 102: the main window, its fifteen controls in tab order and the baud
// combo box's one initial entry.
const platform::ui::DialogTemplate& MainDialogTemplate();

} // namespace res
