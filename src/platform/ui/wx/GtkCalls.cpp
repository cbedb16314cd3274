#include "platform/ui/wx/GtkCalls.h"

#include <dlfcn.h>

namespace platform::ui::wx {

namespace {
// gtk_window_set_modal(GtkWindow*, gboolean) and gtk_dialog_response(GtkDialog*, gint): a
// pointer and an int, as C passes them.
using PointerIntCall = void (*)(void*, int);

PointerIntCall Lookup(const char* name) {
    return reinterpret_cast<PointerIntCall>(dlsym(RTLD_DEFAULT, name));
}
} // namespace

bool SetApplicationModal(wxTopLevelWindow& window, bool modal) {
    static const PointerIntCall call = Lookup("gtk_window_set_modal");
    if (call == nullptr || window.GetHandle() == nullptr) {
        return false;
    }
    call(window.GetHandle(), modal ? 1 : 0);
    return true;
}

bool RespondToNativeDialog(wxTopLevelWindow& dialog, int response) {
    static const PointerIntCall call = Lookup("gtk_dialog_response");
    if (call == nullptr || dialog.GetHandle() == nullptr) {
        return false;
    }
    call(dialog.GetHandle(), response);
    return true;
}

} // namespace platform::ui::wx
