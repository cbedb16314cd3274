/*
 * Judges one port from facts gathered beforehand: it turns them into findings and the findings
 * into an exit status. Diagnose first settles whether the path names a usable kind of node and
 * returns a single finding when it does not. Otherwise it runs five checks in a fixed order, which
 * append to one shared vector and read the same PortFacts. The checks pass nothing to each other,
 * so one that depends on another's subject looks at the facts again. WorthOpening is the gate for
 * the open itself, whose absent result CheckOpen reports as skipped.
 */
#include "cli/ports/PortDiagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/ExitCodes.h"
#include "cli/ports/PortSelector.h"
#include "cli/upload/UploadCommand.h"
#include "diagnosis/PortOpenError.h"
#include "platform/Format.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

using platform::Format;

// SetLineSpeed refuses a rate further off than this; within it a UART still reads the line.
constexpr double kRateTolerance = 0.02;

// One process gives "pid 812", two give "pids 812, 901". An empty list would leave a bare "pids ",
// so the callers test for entries first.
std::string Pids(const std::vector<platform::ProcessName>& processes) {
    std::string text = processes.size() == 1 ? "pid " : "pids ";
    for (std::size_t i = 0; i < processes.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(processes[i].pid);
    }
    return text;
}

// The mode is shown as four octal digits, as chmod takes it: read and write for owner and group
// comes out as "0660".
std::string NodeFacts(const PortNode& node) {
    return Format("owner %s, group %s, mode %04o", node.ownerName.c_str(), node.groupName.c_str(),
                  static_cast<unsigned>(node.mode));
}

// Null both for a port without an identity and for one whose identity has no USB part. The pointer
// leads into facts, so it must not outlive them.
const platform::UsbIdentity* UsbOf(const PortFacts& facts) {
    return facts.identity && facts.identity->usb ? &*facts.identity->usb : nullptr;
}

// A udev rule that matches this port, for the advice that tells a program to leave it alone.
std::string RuleMatch(const PortFacts& facts) {
    // USB ids still match when the adapter gets another name on re-plugging, so they are preferred
    // to the kernel name. Ids 0x0403 and 0x6001 give "0403" and "6001", with the leading zeros
    // that sysfs writes.
    if (const platform::UsbIdentity* usb = UsbOf(facts)) {
        return Format("ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"", usb->vendorId,
                      usb->productId);
    }
    // Without an identity the last part of the path serves: "/dev/ttyS0" gives "ttyS0". A path
    // without a slash is kept whole, because npos + 1 wraps to 0.
    const std::string name =
        facts.identity ? facts.identity->name : facts.path.substr(facts.path.rfind('/') + 1);
    return "KERNEL==\"" + name + "\"";
}

void CheckNode(const PortFacts& facts, std::vector<Finding>& findings) {
    const PortNode& node = facts.node;
    if (node.callerMayOpen) {
        findings.push_back(
            {Verdict::Ok, "you may read and write " + facts.path + " (" + NodeFacts(node) + ")"});
    } else {
        // The ports listing shows this same text for a node the caller may not open, so both
        // commands explain a refusal alike.
        findings.push_back({Verdict::Failure, DescribePermissionDenied(node)});
    }
}

// Adds one finding per listed holder, and a closing Ok when none of them competes for the port.
void CheckHolders(const PortFacts& facts, std::vector<Finding>& findings) {
    // Must come first: with an unreadable process table the holder list proves nothing, and the
    // end of this function would report the port as free.
    if (facts.holders.unknown) {
        findings.push_back({Verdict::Warning,
                            "cannot tell whether another program holds it: the process table "
                            "lists no process (is /proc mounted?)"});
        return;
    }
    bool foreign = false;
    for (const platform::PortHolder& holder : facts.holders.holders) {
        const std::string who =
            holder.process.name + " (pid " + std::to_string(holder.process.pid) + ")";
        // The process on a terminal's other side is the peer to talk to, not a rival. It does not
        // count as foreign, so such a port gets this Ok and the closing one as well.
        if (holder.ownsTerminal) {
            findings.push_back({Verdict::Ok, who + " holds the terminal's other side"});
            continue;
        }
        foreign = true;
        findings.push_back(
            {Verdict::Failure, "held by " + who +
                                   ": close it first; it would take some of the board's answers, "
                                   "or keep the port busy"});
    }
    // Processes that could not be looked into only qualify the wording. The verdict stays Ok, so
    // they do not change the exit status.
    if (!foreign) {
        findings.push_back(
            {Verdict::Ok, facts.holders.hidden == 0
                              ? "no other program holds it"
                              : "no other program holds it, of those this user may look into "
                                "(root sees them all)"});
    }
}

// Adds exactly one finding. The unknown case is tested before the empty list, which would
// otherwise pass for "not running".
void CheckModemManager(const PortFacts& facts, std::vector<Finding>& findings) {
    if (facts.holders.unknown) {
        // The same process table lists the running programs: an empty one proves nothing.
        findings.push_back({Verdict::Warning, "cannot tell whether ModemManager or brltty is "
                                              "running: the process table lists no process"});
    } else if (facts.modemManager.empty()) {
        findings.push_back({Verdict::Ok, "ModemManager is not running"});
    } else if (facts.modemManagerIgnores) {
        findings.push_back(
            {Verdict::Ok, "ModemManager is running, and udev tells it to leave this port alone"});
    } else {
        // A warning rather than a failure, since the port can still be opened. In the rule, ==
        // compares and the single = assigns: ids 0403:6001 yield ATTRS{idVendor}=="0403",
        // ATTRS{idProduct}=="6001", ENV{ID_MM_DEVICE_IGNORE}="1".
        findings.push_back(
            {Verdict::Warning,
             "ModemManager is running (" + Pids(facts.modemManager) +
                 ") and may open the port to look for a modem, sending it AT commands: stop it "
                 "('sudo systemctl disable --now ModemManager') or have it leave the board alone "
                 "with a udev rule: " +
                 RuleMatch(facts) + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\""});
    }
}

// Draws on two separate sources, the running processes and the udev rule files. Rules are
// therefore still reported when the process table is unknown, and one port can get several
// warnings.
void CheckBrltty(const PortFacts& facts, std::vector<Finding>& findings) {
    if (facts.holders.unknown && facts.brlttyRules.empty()) {
        return; // said with ModemManager: nothing more is known
    }
    if (!facts.brltty.empty()) {
        findings.push_back({Verdict::Warning,
                            "brltty is running (" + Pids(facts.brltty) +
                                ") and takes USB serial adapters it mistakes for braille "
                                "displays: without a braille display, 'sudo apt remove brltty'"});
    }
    const platform::UsbIdentity* usb = UsbOf(facts);
    for (const std::string& rules : facts.brlttyRules) {
        // The link has to carry the rule file's own base name, because udev lets a file in
        // /etc/udev/rules.d replace one of the same name in the system directory.
        // "/usr/lib/udev/rules.d/85-brltty.rules" gives "85-brltty.rules".
        const std::string name = rules.substr(rules.rfind('/') + 1);
        findings.push_back(
            {Verdict::Warning,
             Format("%s hands USB %04x:%04x to brltty, which then takes the port when the board "
                    "is plugged in: without a braille display, 'sudo apt remove brltty' (or hide "
                    "the rules: 'sudo ln -s /dev/null /etc/udev/rules.d/%s')",
                    rules.c_str(), usb ? usb->vendorId : 0, usb ? usb->productId : 0,
                    name.c_str())});
    }
    // With an unknown process table this point is reached only when rules were found, so "not
    // running" is never concluded from a table that could not be read.
    if (facts.brltty.empty() && facts.brlttyRules.empty()) {
        findings.push_back({Verdict::Ok, usb != nullptr
                                             ? "brltty is not running and no udev rule hands "
                                               "this device to it"
                                             : "brltty is not running"});
    }
}

// Names each setting that differs from raw 8N1 without flow control: a raw line with 7 data bits
// and parity 'E' gives "7 data bits, parity E". If isRaw8N1 came to test another setting, it would
// need a branch here too, or the finding would name no cause.
std::string Departures(const platform::LineSettings& s) {
    std::string text;
    const auto add = [&text](const std::string& what) {
        text += (text.empty() ? "" : ", ") + what;
    };
    if (!s.raw) {
        add("not raw (line editing, echo or CR/LF mapping on)");
    }
    if (s.dataBits != 8) {
        add(std::to_string(s.dataBits) + " data bits");
    }
    if (s.parity != 'N') {
        add(std::string("parity ") + s.parity);
    }
    if (s.stopBits != 1) {
        add(std::to_string(s.stopBits) + " stop bits");
    }
    if (s.softwareFlow) {
        add("XON/XOFF flow control");
    }
    if (s.hardwareFlow) {
        add("RTS/CTS flow control");
    }
    return text;
}

// Adds exactly one finding. The order matters: readBack means something only after a successful
// open, and settings only after a successful read.
void CheckOpen(const PortFacts& facts, std::vector<Finding>& findings) {
    // WorthOpening's reasons to refuse, such as a missing permission, a foreign holder or an
    // unknown process table, have their own findings above. Skipped itself does not affect the
    // exit status.
    if (!facts.open) {
        findings.push_back({Verdict::Skipped, "not opened, so the line settings were not read "
                                              "back: mend the above first"});
        return;
    }
    if (!facts.open->ok()) {
        std::string text = DescribePortOpenError(facts.path, facts.open->code, facts.node);
        findings.push_back({Verdict::Failure, std::string(platform::Unprefixed(text))});
        return;
    }
    if (!facts.readBack.ok()) {
        findings.push_back({Verdict::Failure, "opened it, but cannot read its settings back: " +
                                                  facts.readBack.text + " (is it a serial port?)"});
        return;
    }
    const platform::LineSettings& s = facts.settings;
    // Framing and flow control are judged before the rate, since a line with the wrong ones fails
    // at any speed.
    if (!s.isRaw8N1()) {
        findings.push_back({Verdict::Failure,
                            "opened it, but the line did not keep its settings: " + Departures(s) +
                                "; another program may be changing them (close it), or the "
                                "driver refuses them"});
        return;
    }
    const std::string rate = Format("%u baud", facts.settings.baud);
    if (s.baud == facts.baud) {
        findings.push_back({Verdict::Ok, "opened it as an upload does; read back: raw 8N1, no "
                                         "flow control, " +
                                             rate});
        return;
    }
    // The cast keeps the subtraction out of unsigned arithmetic, where a line slower than asked
    // would wrap to a huge difference. Asked 115200 and read back 114286, off is 914 / 115200,
    // about 0.8 %, a warning; 117647 is about 2.1 % off, a failure.
    const double off = std::fabs(static_cast<double>(s.baud) - facts.baud) / facts.baud;
    findings.push_back(
        {off <= kRateTolerance ? Verdict::Warning : Verdict::Failure,
         Format("opened it raw 8N1 without flow control, but the line runs at %u baud for the "
                "%u asked (%.1f %% off): ",
                s.baud, facts.baud, off * 100) +
             (off <= kRateTolerance ? "the board should still read it; a standard rate fits "
                                      "the adapter exactly"
                                    : "choose a rate the adapter supports with --baud")});
}

} // namespace

// Has to be asked before facts.open is filled, and so reads only the node and the holders. A
// running ModemManager or brltty does not prevent the open, nor does the holder of a terminal's
// other side.
bool WorthOpening(const PortFacts& facts) {
    const bool held =
        std::any_of(facts.holders.holders.begin(), facts.holders.holders.end(),
                    [](const platform::PortHolder& holder) { return !holder.ownsTerminal; });
    // A holder nobody could see may be using the line: an open would change it under its feet.
    return facts.node.found && facts.node.characterDevice && !facts.node.isPseudoTerminalMaster() &&
           facts.node.callerMayOpen && !held && !facts.holders.unknown;
}

// The early returns leave one finding each, because permission, holders and line settings say
// nothing useful about a path that is no port. The checks after them can count on a character
// device that exists.
std::vector<Finding> Diagnose(const PortFacts& facts) {
    std::vector<Finding> findings;
    const PortNode& node = facts.node;
    if (!node.found) {
        findings.push_back({Verdict::Failure, facts.path +
                                                  ": no such device (is the board plugged in? "
                                                  "'tolvane ports' lists the ports)"});
        return findings;
    }
    if (!node.characterDevice) {
        findings.push_back(
            {Verdict::Failure, facts.path + " is no device: name the port's node (/dev/ttyUSB0, "
                                            "/dev/serial/by-id/...; 'tolvane ports' lists them)"});
        return findings;
    }
    if (const std::string why = DescribeNotAPort(facts.path, node); !why.empty()) {
        // Drops the explanation's first word. A text without a space would be kept whole, because
        // npos + 1 wraps to 0.
        findings.push_back({Verdict::Failure, why.substr(why.find(' ') + 1)});
        return findings;
    }
    CheckNode(facts, findings);
    CheckHolders(facts, findings);
    CheckModemManager(facts, findings);
    CheckBrltty(facts, findings);
    CheckOpen(facts, findings);
    return findings;
}

// The worst verdict decides, wherever it stands in the list; Ok, Skipped and an empty list all
// give kExitOk. Mind the names: kExitFailure is the status for warnings, while a Verdict::Failure
// gives kExitPortUnavailable.
int DoctorExitStatus(const std::vector<Finding>& findings) {
    const auto any = [&findings](Verdict verdict) {
        return std::any_of(findings.begin(), findings.end(),
                           [verdict](const Finding& f) { return f.verdict == verdict; });
    };
    if (any(Verdict::Failure)) {
        return kExitPortUnavailable;
    }
    return any(Verdict::Warning) ? kExitFailure : kExitOk;
}

} // namespace cli
