#include "cli/upload/UploadPorts.h"

#include "cli/upload/UploadCommand.h"
#include "cli/upload/UploadDefaults.h"

namespace cli {

// Several uploads at once run one child process per port (MultiUpload); that part is written
// for Linux (posix_spawn, poll) and is not built for Windows: there --port takes one port.
void AddPortOption(CLI::App& upload, std::vector<std::string>& ports) {
    upload
        .add_option("-p,--port", ports, "Serial port: a COM port (COM3), or usb:VID:PID[:SERIAL]")
        ->type_name("PORT")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->envname(kPortVariable);
}

std::string SeveralPortsHelp() {
    return {};
}

int UploadToPorts(const std::vector<std::string>& ports, UploadJob job, const std::string&,
                  bool baudGiven, const std::vector<std::string>&,
                  const UploadOutputOptions& output, int waitSeconds) {
    job.port = ports.empty() ? std::string() : ports.front();
    return RunSinglePortUpload(std::move(job), baudGiven, output, waitSeconds);
}

} // namespace cli
