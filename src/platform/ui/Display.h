#pragma once

// Whether a real window can be shown, asked by the window program and by the command line
// before it starts that program.
namespace platform::ui {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplay();
// Tells standard error that the window cannot open and why, and points to `tolvane upload`.
void ReportNoDisplay(const char* why);

} // namespace platform::ui
