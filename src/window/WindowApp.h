#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "app/CMirrowenApp.h"
#include "app/UploadJob.h"
#include "window/remarks/PortRemarks.h"

// The application object of the window program: the main dialog as a user runs it, which
// also says what the command line would say of the same events (PortRemarks: on standard error
// and in the port field's tooltip), and which a stop signal closes as the window's close
// command does.
class WindowApp : public CMirrowenApp {
public:
    WindowApp();
    bool InitInstance() override;

    // From any thread (a stop signal's): the dialog closes as by its close command; a running
    // upload stops at its next step. Boxes are confirmed as they open from now on.
    void RequestStop();

    // The line to end with after a stop by signal: where the stop left the upload it cut short,
    // or that none was running. Call once InitInstance has returned.
    std::string DescribeStop(int signal) const;

private:
    UploadJobStop m_stop;
    // Set on the dialog's thread only; read after it has ended.
    bool m_everConnected = false;
    bool m_uploadStopped = false;
    UploadPosition m_stoppedAt;
    PortRemarks m_remarks;
};
