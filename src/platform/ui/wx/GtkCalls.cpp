/*
 * Reaches GTK and GLib functions by name in the running process and calls them through signatures
 * declared here by hand. The results of dlsym are kept in function-local statics, so a name is
 * searched once, on the first call, and a failed search stays failed for the life of the process.
 * When a function or native handle that a call needs is missing, the call changes nothing and
 * returns false.
 */
#include "platform/ui/wx/GtkCalls.h"

#include <dlfcn.h>

namespace platform::ui::wx {

namespace {
// gtk_window_set_modal(GtkWindow*, gboolean) and gtk_dialog_response(GtkDialog*, gint): a
// pointer and an int, as C passes them.
using PointerIntCall = void (*)(void*, int);

// The cast is unchecked: use this only for functions that take a pointer and an int, or the call
// has undefined behaviour.
PointerIntCall Lookup(const char* name) {
    return reinterpret_cast<PointerIntCall>(dlsym(RTLD_DEFAULT, name));
}
} // namespace

bool SetApplicationModal(wxTopLevelWindow& window, bool modal) {
    static const PointerIntCall call = Lookup("gtk_window_set_modal");
    // The handle is null until the native window has been created, so a call made earlier returns
    // false.
    if (call == nullptr || window.GetHandle() == nullptr) {
        return false;
    }
    call(window.GetHandle(), modal ? 1 : 0);
    return true;
}

bool ApplyWidgetCss(wxWindow& window, const char* css) {
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using StyleContext = void* (*)(void*);
    using AddProvider = void (*)(void*, void*, unsigned);
    using Unref = void (*)(void*);
    static const auto newProvider =
        reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    static const auto loadData =
        reinterpret_cast<LoadData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    static const auto styleContext =
        reinterpret_cast<StyleContext>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
    static const auto addProvider =
        reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
    static const auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
    constexpr unsigned kApplicationPriority = 600;
    void* widget = window.GetHandle();
    // Everything is checked before the provider is created, so this early return has nothing to
    // release.
    if (newProvider == nullptr || loadData == nullptr || styleContext == nullptr ||
        addProvider == nullptr || unref == nullptr || widget == nullptr) {
        return false;
    }
    void* provider = newProvider();
    // The length -1 marks css as null-terminated, and with no error pointer passed the result
    // alone tells of a parse failure.
    const bool loaded = loadData(provider, css, -1, nullptr) != 0;
    if (loaded) {
        addProvider(styleContext(widget), provider, kApplicationPriority);
    }
    // Runs on both paths: after a failed load this drops the only reference and frees the
    // provider.
    unref(provider); // the style context keeps its own reference
    return loaded;
}

bool RespondToNativeDialog(wxTopLevelWindow& dialog, int response) {
    static const PointerIntCall call = Lookup("gtk_dialog_response");
    if (call == nullptr || dialog.GetHandle() == nullptr) {
        return false;
    }
    call(dialog.GetHandle(), response);
    return true;
}

bool SetProgramName(const char* name) {
    using SetText = void (*)(const char*);
    static const auto call = reinterpret_cast<SetText>(dlsym(RTLD_DEFAULT, "g_set_prgname"));
    if (call == nullptr) {
        return false;
    }
    call(name);
    return true;
}

} // namespace platform::ui::wx
