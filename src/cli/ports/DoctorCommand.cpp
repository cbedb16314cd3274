/*
 * Examines serial ports and reports what could keep an upload from using them. For each port
 * GatherPortFacts collects facts from the device node, sysfs, the process list and udev, and may
 * open the port; Diagnose turns the facts into findings, and RunDoctor prints them and keeps the
 * worst exit status. The callback in RegisterDoctorCommand first settles the rate and the list of
 * ports from the command line, the environment or a listing. The folders to search come in as
 * DoctorRoots, so the gathering can be pointed at other trees.
 */
#include "cli/ports/DoctorCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/ports/PortSelector.h"
#include "cli/upload/UploadCommand.h"
#include "cli/upload/UploadDefaults.h"
#include "platform/Format.h"
#include "platform/UserMessage.h"
#include "platform/serial/PortHolders.h"
#include "platform/serial/SerialDevice.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The port's name in sysfs: the name given, or that of the node a link leads to
// (/dev/serial/by-id/... -> ttyUSB0).
std::optional<platform::PortIdentity> IdentityOf(const std::string& path,
                                                 const platform::PortListRoots& roots) {
    // With an error code, a path that cannot be resolved throws nothing; the second candidate
    // below is then empty and is skipped.
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    // The given name goes first, so ttyUSB0 matches directly, while the name of a by-id link is
    // not in sysfs and its target's name is tried next. Both candidates are built before the loop
    // body reuses ec.
    for (const fs::path& name : {fs::path(path).filename(), ec ? fs::path() : target.filename()}) {
        if (!name.empty() && fs::exists(fs::path(roots.sysClassTty) / name, ec)) {
            return platform::IdentifyPort(name.string(), roots);
        }
    }
    return std::nullopt;
}

std::vector<platform::ProcessName> Named(const std::vector<platform::ProcessName>& processes,
                                         const std::string& name) {
    std::vector<platform::ProcessName> found;
    std::copy_if(processes.begin(), processes.end(), std::back_inserter(found),
                 [&name](const platform::ProcessName& p) { return p.name == name; });
    return found;
}

// The labels are all four characters wide, which keeps the finding texts in one column.
const char* VerdictLabel(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok  ";
    case Verdict::Skipped:
        return "skip";
    case Verdict::Warning:
        return "warn";
    case Verdict::Failure:
        return "FAIL";
    }
    return "?   ";
}

// A USB port reads as path (name, selector, product), without the product when it is empty. For
// other ports, or one with no identity, the path stands alone.
std::string Heading(const PortFacts& facts) {
    std::string text = facts.path;
    if (!facts.identity || !facts.identity->usb) {
        return text;
    }
    const platform::UsbIdentity& usb = *facts.identity->usb;
    text += " (" + facts.identity->name + ", " + SelectorFor(*facts.identity);
    if (!usb.product.empty()) {
        text += ", " + usb.product;
    }
    return text + ")";
}

} // namespace

PortFacts GatherPortFacts(const std::string& port, std::uint32_t baud, const DoctorRoots& roots) {
    PortFacts facts;
    facts.path = platform::ResolvePortPath(port, roots.ports.dev);
    facts.baud = baud;
    facts.node = InspectPort(facts.path);
    // Without a node there is nothing more to look up: the remaining facts keep their defaults,
    // and open stays unset.
    if (!facts.node.found) {
        return facts;
    }
    facts.identity = IdentityOf(facts.path, roots.ports);
    facts.holders = platform::FindPortHolders(facts.path, roots.proc);
    // This process is left out, so that a descriptor of its own does not count as another program
    // holding the port. It has to happen before WorthOpening sees the facts.
    std::erase_if(facts.holders.holders,
                  [](const platform::PortHolder& h) { return h.process.pid == ::getpid(); });
    const std::vector<platform::ProcessName> processes = platform::ListProcesses(roots.proc);
    facts.modemManager = Named(processes, "ModemManager");
    facts.brltty = Named(processes, "brltty");
    // The rules are looked up by vendor and product id, which only a USB port has.
    if (facts.identity && facts.identity->usb) {
        facts.brlttyRules = platform::UdevRulesClaiming("brltty", facts.identity->usb->vendorId,
                                                        facts.identity->usb->productId, roots.udev);
    }
    const auto properties =
        platform::UdevProperties(facts.node.major, facts.node.minor, roots.udev);
    const auto ignore = properties.find("ID_MM_DEVICE_IGNORE");
    // A missing property counts as not ignored, and so does a value other than exactly 1.
    facts.modemManagerIgnores = ignore != properties.end() && ignore->second == "1";

    // Comes last because the decision rests on the facts gathered above. An unset open means that
    // no attempt was made, which differs from an attempt that failed; the settings are read back
    // only after a successful open.
    if (WorthOpening(facts)) {
        platform::SerialDevice device;
        facts.open = device.open(facts.path, baud);
        if (facts.open->ok()) {
            facts.readBack = device.lineSettings(facts.settings);
        }
    }
    return facts;
}

int RunDoctor(const std::vector<std::string>& ports, std::uint32_t baud, const DoctorRoots& roots,
              std::ostream& out, std::ostream& err) {
    int status = kExitOk;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortFacts facts = GatherPortFacts(ports[i], baud, roots);
        const std::vector<Finding> findings = Diagnose(facts);
        out << (i > 0 ? "\n" : "") << Heading(facts) << '\n';
        for (const Finding& finding : findings) {
            out << "  " << VerdictLabel(finding.verdict) << "  " << finding.text << '\n';
        }
        // Taking the maximum works because the codes rise with severity: ports that give 1, 3 and
        // 0 end in 3.
        status = std::max(status, DoctorExitStatus(findings));
    }
    // Flushing first brings a write error out of the buffer, so the test below can see it. A
    // report that was not fully written ends in failure, whatever the findings were.
    out.flush();
    if (!out) {
        err << platform::Prefixed("doctor", "cannot write standard output") << '\n';
        return kExitFailure;
    }
    return status;
}

} // namespace cli

void RegisterDoctorCommand(CLI::App& app, int& exitCode) {
    CLI::App* doctor =
        app.add_subcommand("doctor", "Check what stands between you and an upload through a port");
    auto port = std::make_shared<std::string>();
    auto baud = std::make_shared<std::string>("230400");
    doctor->add_option("PORT", *port,
                       "The port: a name under /dev, a path, or usb:VID:PID[:SERIAL]; without it "
                       "TOLVANE_PORT, or every listed port");
    // In CLI11 an empty string from a validator accepts the value, and other text is the error
    // shown.
    const CLI::Validator baudRate([](std::string& text) { return cli::BaudOptionError(text); }, "",
                                  "baud rate");
    CLI::Option* baudOption =
        doctor->add_option("-b,--baud", *baud, "The rate to open the port at, digits only")
            ->type_name("RATE")
            ->check(baudRate)
            ->capture_default_str();
    // This only mentions the variable in the help; the callback reads it.
    baudOption->description(baudOption->get_description() + " (Env:" + cli::kBaudVariable + ")");
    cli::HelpSections help;
    help.about = "Each finding is one line: ok, warn (something may disturb an upload), FAIL "
                 "(the upload cannot use the port as it is) or skip, with what to do. The port "
                 "is opened only when no other program holds it; the board is sent nothing.";
    help.exitStatus = {{"0", "Nothing wrong."},
                       {"1", "Warnings only."},
                       {"3", "A port cannot be used as it is, or none was found."},
                       {"64", "Usage error."}};
    help.environment = cli::PortAndRateEnvironment();
    help.files = {{"/proc/*/fd", "Who holds a port."},
                  {"/etc/udev/rules.d/, /usr/lib/udev/rules.d/",
                   "Rules that hand a port to ModemManager or brltty, or leave it alone."}};
    const cli::HelpSections::Entries docs = cli::DocumentationFiles();
    help.files.insert(help.files.end(), docs.begin(), docs.end());
    help.examples = {{"tolvane doctor", "Every listed port."},
                     {"tolvane doctor -b 115200 ttyUSB0", "One port, opened at 115200 baud."}};
    doctor->footer(cli::FormatHelpFooter(help));
    doctor->callback([port, baud, baudOption, &exitCode] {
        // The environment is consulted only when -b was not given, so the command line wins. A
        // non-empty return is the error text, and the command stops before a port is touched.
        if (const std::string why =
                baudOption->count() == 0 ? cli::TakeBaudFromEnvironment(*baud) : std::string();
            !why.empty()) {
            platform::WriteErrorLine(why);
            exitCode = cli::kExitUsage;
            return;
        }
        std::string named = *port;
        if (named.empty()) {
            const char* variable = std::getenv(cli::kPortVariable);
            // getenv returns null for an unset variable, which must not reach std::string. Unset
            // and empty therefore mean the same: check each listed port.
            named = variable != nullptr ? variable : "";
        }
        std::vector<std::string> ports;
        if (named.empty()) {
            ports = platform::ListSerialPorts();
        } else {
            const cli::PortChoice choice = cli::ChoosePort(named, cli::IdentifySystemPorts);
            if (!choice.error.empty()) {
                platform::WriteErrorLine(choice.error);
                exitCode = choice.exitCode;
                return;
            }
            ports.push_back(choice.port);
        }
        if (ports.empty()) {
            platform::WriteErrorMessage("no serial port found (is the board plugged in?)");
            exitCode = cli::kExitPortUnavailable;
            return;
        }
        // The conversion relies on the text being a number by now, which is why the rate is
        // checked earlier. The empty braces select the default DoctorRoots.
        exitCode = cli::RunDoctor(ports, static_cast<std::uint32_t>(std::stoul(*baud)), {},
                                  std::cout, std::cerr);
    });
}
