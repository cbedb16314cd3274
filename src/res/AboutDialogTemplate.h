#pragma once

#include "platform/ui/DialogTemplate.h"

namespace res {

// Dialog template 100: the about box.
const platform::ui::DialogTemplate& AboutDialogTemplate();

} // namespace res
