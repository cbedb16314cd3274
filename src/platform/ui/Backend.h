#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Types.h"
#include "platform/ui/WindowState.h"

namespace platform::ui {

struct MessageBoxRequest {
    WindowHandle owner;
    std::string_view text;
    std::string_view caption;
    UINT type = 0; // MB_OK | MB_ICON*
};

struct FileDialogRequest {
    WindowHandle owner;
    bool open = true;
    std::string_view defaultExtension; // without the dot
    std::string_view initialFileName;  // e.g. "*.img"
    std::span<const FileFilter> filters;
    int filterIndex = 1;               // 1-based: the filter shown first
    unsigned flags = 0;                // OFN_*
    std::string_view initialDirectory; // the folder shown first; empty: the back end's choice
};

// What changed in a window, for a back end that renders it.
enum class WindowChange {
    Text,
    Enabled,
    Visible,
    Geometry,
    Iconic,
    Icon,
    SystemMenu,
    Focus,
    Control, // check state, combo items / selection, progress range / position / colour
    ToolTip,
};

// The one thing a back end implements. The core never calls native code; a back end turns
// native input into messages (PostMessage) and renders the state the core tells it about. It
// never calls a window procedure or handler itself.
//
// Threads: queueNotified may be called from any thread; everything else is called on a UI
// thread (the one that owns the window or queue concerned).
class Backend {
public:
    virtual ~Backend() = default;

    // The clock of timers and modal-loop deadlines.
    virtual TimePoint now() const { return Clock::now(); }

    // Something was posted, sent or woken on `queue` (any thread): a native loop sleeping in
    // waitForEvents for that queue must return. The queue's WakeSignal is notified as well.
    virtual void queueNotified(MessageQueue& queue) = 0;
    // Blocks the queue's thread until queueNotified (a notification that came before the call
    // counts) or the deadline. A native back end runs its own event loop meanwhile. Returning
    // early is allowed.
    virtual void waitForEvents(MessageQueue& queue, std::optional<TimePoint> deadline) = 0;
    // Called by the queue's thread on every peek: native input that has arrived meanwhile
    // becomes messages now, so that a thread busy between its peeks (an upload streaming its
    // pieces) still paints and takes clicks. Never blocks and never calls a window procedure.
    virtual void servePendingEvents(MessageQueue& queue) = 0;

    virtual void windowCreated(const WindowState& window) = 0;
    virtual void windowChanged(const WindowState& window, WindowChange change) = 0;
    virtual void windowDestroyed(const WindowState& window) = 0;
    // A paint context of `window` ended with these operations.
    virtual void painted(const WindowState& window, std::span<const DrawOp> ops) = 0;

    // Average character width and height of the dialog's font, in pixels. Asked once as each
    // dialog is created, before its windows are: a back end may also settle here how it draws
    // the dialog's controls.
    virtual BaseUnits dialogBaseUnits(const DialogTemplate& dialog) = 0;
    // Frame thickness of a top-level window with these styles.
    virtual FrameInsets frameInsets(unsigned style, unsigned exStyle) = 0;
    // SM_CXSCREEN, SM_CYSCREEN, SM_CXICON, ...; 0 for an unknown index.
    virtual int systemMetric(int index) = 0;

    // Modal; returns the button (IDOK). Must keep serving the calling thread's queue until the
    // box is closed (RunModalLoop, or a native loop that serves it).
    virtual int showMessageBox(const MessageBoxRequest& request) = 0;
    // Modal, serving the queue likewise; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> showFileDialog(const FileDialogRequest& request) = 0;
};

// Installs the process's back end (the program's entry point, or a test). Not owned; it must
// outlive every window. nullptr uninstalls.
void InstallBackend(Backend* backend);
// The installed back end. Using the windowing layer without one is a programming error: the
// process reports it on standard error and aborts.
Backend& CurrentBackend();
// The installed back end, or nullptr.
Backend* InstalledBackend();

// Queries the back end's system metrics (SM_*).
int GetSystemMetrics(int index);

} // namespace platform::ui
