#pragma once

#include <optional>
#include <string>

#include "platform/serial/SerialDevice.h"
#include "transfer/ImageFile.h"

class CMirrowenApp;

// One upload run through the main dialog without a user: the values a user would enter.
struct UploadJob {
    std::string port;  // as typed into the COM field: "ttyUSB0" or a path
    std::string baud;  // as typed into the baud field, e.g. "230400"
    std::string image; // the image path
    ImageTarget target = ImageTarget::Sram;
};

struct UploadJobOutcome {
    // Connect opened the port.
    bool connected = false;
    // Why Connect failed (success when it did not fail, or when the port name was empty).
    platform::Status connectError;
    // 1 success, 0 transfer failed, -1 image refused; nothing when no procedure ran.
    std::optional<int> uploadResult;
};

// Opens the main dialog, enters the job's values, clicks Connect, then Upload if connected,
// then closes the window with its close command (the link is shut down as a user's close
// does). Every message box goes through the installed back end, which must answer it (the
// headless back end with a box script). Dialog thread = calling thread.
UploadJobOutcome RunUploadJob(CMirrowenApp& app, const UploadJob& job);
