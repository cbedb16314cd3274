#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnosis/PortNode.h"
#include "platform/serial/LineSettings.h"
#include "platform/serial/PortHolders.h"
#include "platform/serial/PortIdentity.h"
#include "platform/serial/SerialDevice.h"

namespace cli {

// What `tolvane doctor` found out about one port, before judging it.
struct PortFacts {
    std::string path; // the node, as the upload would open it
    PortNode node;
    std::optional<platform::PortIdentity> identity;  // when sysfs knows the port
    platform::PortHolders holders;                   // other processes only
    std::vector<platform::ProcessName> modemManager; // running ModemManager processes
    std::vector<platform::ProcessName> brltty;       // running brltty processes
    std::vector<std::string> brlttyRules; // udev rule files handing the USB device to brltty
    bool modemManagerIgnores = false;     // udev tells ModemManager to leave the port alone
    std::uint32_t baud = 0;               // the rate the open asked for
    // The open an upload would make, when it was tried, and the settings read back after it.
    std::optional<platform::Status> open;
    platform::Status readBack;
    platform::LineSettings settings;
};

enum class Verdict { Ok, Skipped, Warning, Failure };

// One line of the report: what was found and, where something is wrong, what to do.
struct Finding {
    Verdict verdict = Verdict::Ok;
    std::string text; // no line feed
};

// Whether the doctor should open the port: only a character device the caller may open that
// no other program holds (an open would change its line under that program's feet).
bool WorthOpening(const PortFacts& facts);

// The findings in the order the report shows them: the node and the caller's permission, other
// holders, ModemManager, brltty, then the open and the settings read back.
std::vector<Finding> Diagnose(const PortFacts& facts);

// The exit status for a report: 0 nothing wrong, 1 only warnings (something may disturb an
// upload), 3 the port cannot be used as it is.
int DoctorExitStatus(const std::vector<Finding>& findings);

} // namespace cli
