#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "app/LineSequence.h"
#include "app/UploadEnding.h"
#include "app/UploadPosition.h"
#include "platform/serial/SerialDevice.h"
#include "platform/ui/Types.h"
#include "transfer/ImageFile.h"

class CMirrowenApp;
class UploadObserver;

// One upload run through the main dialog without a user: the values a user would enter.
struct UploadJob {
    std::string port;  // as typed into the COM field: "ttyUSB0" or a path
    std::string baud;  // as typed into the baud field, e.g. "230400"
    std::string image; // the image path
    ImageTarget target = ImageTarget::Sram;
    // Modem-line changes once the port is open, before Upload is clicked, and once the upload
    // has ended (not after a stop), before the port is closed. Empty: the lines are left alone.
    LineSequence before;
    LineSequence after;
};

struct UploadJobOutcome {
    // Connect opened the port.
    bool connected = false;
    // Why Connect failed (success when it did not fail, or when the port name was empty).
    platform::Status connectError;
    // How the click of Upload ended; nothing when Upload was not clicked.
    std::optional<UploadEnding> ending;
    // How far the upload got on the line (nothing sent when no procedure ran).
    UploadPosition position;
    // The line refused a change of the before sequence (Upload was then not clicked) or of the
    // after sequence; success when there was none to make.
    platform::Status beforeLines;
    platform::Status afterLines;
    // The driver told during the upload that the port's device is gone (CComPort::LineGone).
    bool lineGone = false;
};

// Ends a running upload job from any thread as the window's close command does: the upload
// stops at its next step, writes nothing more, and the port is released. A request made
// before the dialog is up closes it as it opens, before Connect.
class UploadJobStop {
public:
    void Request();
    bool Requested() const;

    // Waits for the time given, or until a stop is requested (from any thread), whichever comes
    // first: a pause in a line sequence must not hold a stop up for seconds. False when stopped.
    bool Pause(std::chrono::milliseconds time) const;

    // For the one that runs the dialog (RunUploadJob, the window program), on the dialog's
    // thread: the dialog to post the close command to; false when a request has come already,
    // and the caller closes the dialog itself. Detach before the dialog is gone.
    bool Attach(platform::ui::WindowHandle dialog);
    void Detach();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestedChanged;
    platform::ui::WindowHandle m_dialog{};
    bool m_requested = false;
};

// Opens the main dialog, enters the job's values, clicks Connect, then Upload if connected,
// then closes the window with its close command (the link is shut down as a user's close
// does). Every message box goes through the installed back end, which must answer it (the
// headless back end with a box script). Dialog thread = calling thread. stop and observer, when
// given, must outlive the call; observer is told of the upload's writes and answers.
UploadJobOutcome RunUploadJob(CMirrowenApp& app, const UploadJob& job,
                              UploadJobStop* stop = nullptr, UploadObserver* observer = nullptr);
