#include "cli/upload/UploadPorts.h"

#include <filesystem>
#include <system_error>

#include "cli/ExitCodes.h"
#include "cli/ports/PortSelector.h"
#include "cli/upload/MultiUpload.h"
#include "cli/upload/UploadCommand.h"
#include "cli/upload/UploadDefaults.h"
#include "platform/UserMessage.h"
#include "platform/serial/SerialDevice.h"

namespace cli {

namespace {

// The port a selector or name comes to, links followed, to tell one board named twice.
std::string DeviceOf(const std::string& port) {
    std::string path = port;
    if (IsUsbSelector(port)) {
        const PortChoice choice = ChoosePort(port, IdentifySystemPorts);
        path = choice.error.empty() ? choice.port : port;
    }
    path = platform::ResolvePortPath(path);
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(path, error);
    return error ? path : device.string();
}

int RunSeveralPorts(const std::vector<std::string>& ports, const UploadJob& job,
                    const std::string& target, bool baudGiven,
                    const std::vector<std::string>& lineOptions,
                    const UploadOutputOptions& output) {
    // A malformed selector is the command line's fault: nothing starts.
    for (const std::string& port : ports) {
        if (IsUsbSelector(port) && !ParseUsbSelector(port)) {
            const PortChoice choice = ChoosePort(port, {});
            platform::WriteErrorLine(choice.error);
            return kExitUsage;
        }
    }
    if (const std::string repeated = RepeatedPort(ports, DeviceOf); !repeated.empty()) {
        platform::WriteErrorMessage("the port " + repeated +
                                    " is given twice: name each board once");
        return kExitUsage;
    }
    MultiUploadJob multi{ports, {"--target", target}, job.image, output};
    multi.options.insert(multi.options.end(), lineOptions.begin(), lineOptions.end());
    // TOLVANE_BAUD reaches every child as it is; each settles its rate as a single upload does.
    if (baudGiven) {
        multi.options.insert(multi.options.end(), {"--baud", job.baud});
    }
    return RunMultiUpload(multi);
}

} // namespace

void AddPortOption(CLI::App& upload, std::vector<std::string>& ports) {
    upload
        .add_option("-p,--port", ports,
                    "Serial port: a name under /dev (ttyUSB0), a path, or usb:VID:PID[:SERIAL]; "
                    "give it again for each board to upload to at once")
        ->type_name("PORT")
        // One value each time: "--port A IMAGE" must leave the image to its place.
        ->allow_extra_args(false)
        ->envname(kPortVariable);
}

std::string SeveralPortsHelp() {
    return "With several ports, one upload runs per port at once; each line they write is "
           "prefixed with its port, a table of the results follows, and the exit status is the "
           "highest of theirs. ";
}

int UploadToPorts(const std::vector<std::string>& ports, UploadJob job, const std::string& target,
                  bool baudGiven, const std::vector<std::string>& lineOptions,
                  const UploadOutputOptions& output, int waitSeconds) {
    if (ports.size() > 1) {
        // Each upload waits for its own port.
        std::vector<std::string> options = lineOptions;
        if (waitSeconds > 0) {
            options.push_back("--wait=" + std::to_string(waitSeconds));
        }
        return RunSeveralPorts(ports, job, target, baudGiven, options, output);
    }
    job.port = ports.empty() ? std::string() : ports.front();
    return RunSinglePortUpload(std::move(job), baudGiven, output, waitSeconds);
}

} // namespace cli
