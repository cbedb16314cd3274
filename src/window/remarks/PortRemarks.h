#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/CMirrowenDlg.h"
#include "diagnosis/PortPresence.h"

// What the command line would say of the port and the board, said by the window program
// beside the dialog's own boxes, which stay as they were: why a port did not open and who holds
// it, that the port went away during an upload, that the board may still be waiting. Each
// remark is a line on standard error (the sink) and, until the next Connect, the port field's
// tooltip, where the window's user finds it.
class PortRemarks {
public:
    using Sink = std::function<void(const std::string& line)>;
    explicit PortRemarks(Sink sink);

    // When a click of Connect or Disconnect has been handled. A Connect starts afresh: the
    // tooltip says why it failed, or nothing once the port is open.
    void ConnectHandled(CMirrowenDlg& dlg);
    // When an upload has failed (not when a stop cut it short).
    void UploadFailed(CMirrowenDlg& dlg);

private:
    void Remark(CMirrowenDlg& dlg, const std::vector<std::string>& lines);

    Sink m_sink;
    // The port of the open connection, to tell after a failed upload whether it went away.
    std::optional<cli::PortPresence> m_presence;
};
