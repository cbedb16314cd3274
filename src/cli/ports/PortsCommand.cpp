/*
 * Lists the serial ports as text or as one JSON document, and registers the subcommand for it.
 * RunPortsCommand gets the reports from a callback, hands them to one of two writers and then
 * checks the stream once for both. The text writer can leave out the line for an absent fact,
 * while the JSON writer keeps its key with null. An empty list still counts as success, and the
 * note about it goes to the error stream so that the output stays parseable.
 */
#include "cli/ports/PortsCommand.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/ports/PortSelector.h"
#include "diagnosis/PortOpenError.h"
#include "platform/Format.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

using nlohmann::json;

// Descriptor strings come from the device: control characters must not reach the terminal.
std::string Printable(std::string text) {
    // Each control byte is replaced by one character, so "A\x1b[2J" becomes "A?[2J". The cast
    // matters where char is signed: bytes from 0x80 up would be negative, compare below 0x20 and
    // break UTF-8 text.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

// Only where the system has nodes (Linux): elsewhere the right shows when the port is opened.
std::string AccessText(const PortNode& node) {
    // Tested before the permission, which means nothing for a node that does not exist.
    if (!node.found) {
        return "no device node";
    }
    return node.callerMayOpen ? "read and write" : DescribePermissionDenied(node);
}

// The name is masked like a descriptor string, since a process can choose its own name.
std::string HolderText(const platform::PortHolder& holder) {
    return Printable(holder.process.name) + " (pid " + std::to_string(holder.process.pid) + ")" +
           (holder.ownsTerminal ? ", the terminal's other side" : "");
}

void WriteText(const std::vector<PortReport>& reports, std::ostream& out) {
    const auto line = [&out](const char* field, const std::string& value) {
        // Padding the field to eight characters starts all values in one column: "usb" gets five
        // spaces of padding and "held by" one. A longer field name would push its value out of
        // line.
        out << "  " << platform::Format("%-8s", field) << ' ' << value << '\n';
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const PortReport& report = reports[i];
        const platform::PortIdentity& id = report.identity;
        out << (i > 0 ? "\n" : "") << id.name << '\n';
        if (!id.byIdPath.empty()) {
            line("by-id", Printable(id.byIdPath));
        }
        // There are three cases: an absent driver gives no line, an empty one gives "none", and
        // anything else is the name. The JSON form gives null for the first two.
        if (id.driver) {
            line("driver", id.driver->empty() ? "none" : *id.driver);
        }
        if (id.usb) {
            const std::string serial =
                id.usb->serial.empty() ? "no serial number" : "serial " + Printable(id.usb->serial);
            line("usb", platform::Format("%04x:%04x, ", id.usb->vendorId, id.usb->productId) +
                            serial + " (--port " + Printable(SelectorFor(id)) + ")");
            if (!id.usb->manufacturer.empty()) {
                line("maker", Printable(id.usb->manufacturer));
            }
            if (!id.usb->product.empty()) {
                line("product", Printable(id.usb->product));
            }
        }
        if (report.node) {
            line("access", AccessText(*report.node));
        }
        for (const platform::PortHolder& holder : report.holders.holders) {
            line("held by", HolderText(holder));
        }
    }
}

// Absent facts are null rather than missing, so that every port has every key.
json TextOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// Strings go in unmasked, unlike in the text form, because the serialiser escapes control
// characters below 0x20 itself.
json ToJson(const PortReport& report) {
    const platform::PortIdentity& id = report.identity;
    // Off USB the whole object is null, so a path such as .usb.selector yields null in jq; the
    // help example drops those with "// empty".
    json usb = nullptr;
    if (id.usb) {
        // The ids are strings because JSON has no hex numbers. 0x0403 stays "0403", the form a
        // selector takes.
        usb = {{"vid", platform::Format("%04x", id.usb->vendorId)},
               {"pid", platform::Format("%04x", id.usb->productId)},
               {"serial", TextOrNull(id.usb->serial)},
               {"manufacturer", TextOrNull(id.usb->manufacturer)},
               {"product", TextOrNull(id.usb->product)},
               {"selector", SelectorFor(id)}};
    }
    // An array in every case, and empty when no holder is listed, so readers can loop over it
    // without a null test.
    json holders = json::array();
    for (const platform::PortHolder& holder : report.holders.holders) {
        holders.push_back({{"pid", holder.process.pid},
                           {"name", holder.process.name},
                           {"owns_terminal", holder.ownsTerminal}});
    }
    // Not known without a node: both null.
    json readWrite = nullptr;
    json problem = nullptr;
    if (report.node) {
        // Gives three outcomes for read_write and problem: null and null without a node, true and
        // null when the port may be opened, false and a text otherwise. Testing found as well
        // makes a vanished node a false with "no device node".
        const bool mayOpen = report.node->found && report.node->callerMayOpen;
        readWrite = mayOpen;
        if (!mayOpen) {
            problem = AccessText(*report.node);
        }
    }
    return {{"name", id.name},
            {"path", id.devNode},
            {"by_id", TextOrNull(id.byIdPath)},
            {"driver", TextOrNull(id.driver.value_or(""))},
            {"usb", usb},
            {"access", {{"read_write", readWrite}, {"problem", problem}}},
            {"held_by", holders}};
}

void WriteJson(const std::vector<PortReport>& reports, std::ostream& out) {
    json ports = json::array();
    for (const PortReport& report : reports) {
        ports.push_back(ToJson(report));
    }
    // Bytes that are not UTF-8 (a device's descriptor strings) become U+FFFD, not an exception.
    out << json{{"ports", ports}}.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

} // namespace

// Inside this function json is the flag and hides the alias for nlohmann::json, so JSON values
// have to be built in the helpers above.
int RunPortsCommand(const std::function<std::vector<PortReport>()>& gather, bool json,
                    std::ostream& out, std::ostream& err) {
    const std::vector<PortReport> reports = gather();
    if (json) {
        WriteJson(reports, out);
    } else {
        WriteText(reports, out);
    }
    // Flushing comes before the test because buffered output may fail only when it is really
    // written, for example to a full disk.
    out.flush();
    if (!out) {
        err << platform::Prefixed("ports", "cannot write standard output") << '\n';
        return kExitFailure;
    }
    if (reports.empty()) {
        err << platform::Prefixed("no serial port found (is the board plugged in?)") << '\n';
    }
    return kExitOk;
}

} // namespace cli

void RegisterPortsCommand(CLI::App& app, int& exitCode) {
    CLI::App* ports = app.add_subcommand(
        "ports", "List the serial ports a board can be connected to, with their identity");
    // The flag is written and the callback run while the command line is parsed, after this
    // function has returned. The callback's copy of the pointer keeps the bool alive; exitCode is
    // held by reference and must outlive the parse.
    auto json = std::make_shared<bool>(false);
    ports->add_flag("--json", *json, "One JSON document instead of text (its schema: see Files)");
    cli::HelpSections help;
    help.about = "USB serial adapters (ttyUSB*, ttyACM*) and UARTs with hardware behind them, in "
                 "the window's order, with what the system knows without opening them. "
                 "Pseudo-terminals (dovrik-sim's) are never listed: name them by path.";
    help.exitStatus = {{"0", "The list was written (also when it is empty)."},
                       {"1", "Standard output could not be written."},
                       {"64", "Usage error."}};
    help.environment = cli::NoEnvironment();
    help.files = cli::DocumentationFiles();
    // Inserted at the front so that this command's own entry precedes the shared ones.
    help.files.insert(help.files.begin(),
                      {"/dev/serial/by-id/", "Links that name an adapter by its identity."});
    help.examples = {{"tolvane ports", "Every port, with its identity and who holds it."},
                     {"tolvane ports --json | jq -r '.ports[].usb.selector // empty'",
                      "The USB selectors, for --port."}};
    ports->footer(cli::FormatHelpFooter(help));
    ports->callback([json, &exitCode] {
        // The lambda is needed because GatherPortReports has default arguments on some platforms,
        // and these are lost when a function is passed by name.
        exitCode = cli::RunPortsCommand([] { return cli::GatherPortReports(); }, *json, std::cout,
                                        std::cerr);
    });
}
