#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/ports/PortDiagnosis.h"
#include "platform/serial/PortList.h"
#include "platform/serial/Udev.h"

namespace cli {

// Where the doctor looks; tests point them at fake trees.
struct DoctorRoots {
    platform::PortListRoots ports;
    std::string proc = "/proc";
    platform::UdevRoots udev;
};

// Looks at the port (a name under roots.ports.dev, or a path) and, when that is safe
// (WorthOpening), opens it as an upload does at baud and reads its settings back.
PortFacts GatherPortFacts(const std::string& port, std::uint32_t baud, const DoctorRoots& roots);

// Writes one report per port to out: a line naming the port, then one line per finding
// ("  ok    ...", "  warn  ...", "  FAIL  ...", "  skip  ..."). Returns the worst exit status
// (DoctorExitStatus), or 1 when out could not take the report.
int RunDoctor(const std::vector<std::string>& ports, std::uint32_t baud, const DoctorRoots& roots,
              std::ostream& out, std::ostream& err);

} // namespace cli

// `tolvane doctor [--baud RATE] [PORT]`: what stands between this user and an upload through
// the port (every listed port without PORT): permissions, ModemManager, brltty, other holders,
// the line settings after an open.
void RegisterDoctorCommand(CLI::App& app, int& exitCode);
