#pragma once

#include <wx/toplevel.h>

// The GTK calls that wx 3.2 has no public wrapper for. wx links GTK 3 into the process; the
// functions are looked up there at run time, so that building needs no GTK headers.
namespace platform::ui::wx {

// Makes a top-level window modal for the whole application (gtk_window_set_modal): the other
// windows take no input while it is shown. False when the call is not available.
bool SetApplicationModal(wxTopLevelWindow& window, bool modal);

// GTK's response ids (GtkResponseType).
constexpr int kGtkResponseAccept = -3;
constexpr int kGtkResponseCancel = -6;

// Ends a native GTK dialog (a message box, the file chooser) as its buttons do
// (gtk_dialog_response). False when the call is not available.
bool RespondToNativeDialog(wxTopLevelWindow& dialog, int response);

// Styles one native widget (not its children) with CSS, above the theme. False when GTK's
// style calls are not available or the CSS does not parse.
bool ApplyWidgetCss(wxWindow& window, const char* css);

// The program's name for GLib (g_set_prgname): the instance part of the windows' WM_CLASS.
// GTK takes it as it starts, in place of the program file's name. False when the call is
// not available.
bool SetProgramName(const char* name);

} // namespace platform::ui::wx
