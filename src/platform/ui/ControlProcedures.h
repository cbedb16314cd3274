#pragma once

#include "platform/ui/WindowState.h"

// The built-in window procedures of the controls; not for application code.
namespace platform::ui::detail {

// The procedure of a control class (not Dialog).
WindowProcedure& controlProcedure(WindowClass cls);
// A control's state right after creation.
ControlData initialControlData(WindowClass cls);

} // namespace platform::ui::detail
