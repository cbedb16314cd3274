/*
 * Feeds hand-built PortFacts to cli::Diagnose, cli::DoctorExitStatus and cli::WorthOpening, so no
 * device or process table is needed. Each case takes the facts of a healthy port, changes the few
 * it is about, and names the exit status, the lines it expects and whether the port is worth
 * opening. One test body runs the whole table, checking first that the expected lines come in
 * order and then that no other line reports trouble. Nothing ties the facts to one another, so a
 * case that expects "not opened" has to clear open itself.
 */
#include "cli/ports/PortDiagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using cli::Finding;
using cli::PortFacts;
using cli::Verdict;

// An FTDI adapter the user may open, nobody else around, opened and read back as asked.
PortFacts Healthy() {
    // Holders, ModemManager, brltty and its rules stay at their defaults, which stand for nobody
    // around. readBack is not set either: AllWell relies on its default counting as a success.
    PortFacts facts;
    facts.path = "/dev/ttyUSB0";
    facts.node.found = true;
    facts.node.characterDevice = true;
    facts.node.major = 188;
    // Octal: read and write for the owner and the group, nothing for others. The permission cases
    // leave the mode alone and change only the flags below, so the flags must decide the verdict.
    facts.node.mode = 0660;
    facts.node.ownerName = "root";
    facts.node.group = 20;
    facts.node.groupName = "dialout";
    // A process gets its groups at login, so this can be false while accountInGroup is already
    // true. The advice depends on that difference: join the group, or just log in again.
    facts.node.callerInGroup = true;
    facts.node.accountInGroup = true;
    facts.node.callerMayOpen = true;
    platform::PortIdentity identity;
    identity.name = "ttyUSB0";
    identity.devNode = "/dev/ttyUSB0";
    // These ids come back in the expected texts, in the udev rule for ModemManager and in the
    // brltty line, so a change here has to be made there too.
    identity.usb = platform::UsbIdentity{0x1a86, 0x7523, "", "", "USB Serial"};
    facts.identity = identity;
    // The rate asked for; settings.baud below is the rate read back. The rate cases compare the
    // two: 232000 is 1600 too high, 1600 / 230400 = 0.7 %, a warning; 115200 is 50.0 % off, a
    // failure.
    facts.baud = 230400;
    // Three states matter: empty means the port was not opened, an error means the open was tried
    // and failed, and success lets the settings be judged.
    facts.open = platform::Status::success();
    // In order: raw, data bits, parity, stop bits, the two flow controls, baud. SettingsNotKept
    // fills the same list with a wrong value in each place but the last.
    facts.settings = {true, 8, 'N', 1, false, false, 230400};
    return facts;
}

// Works on a new copy each time, so one case cannot leak its changes into another.
PortFacts Changed(const std::function<void(PortFacts&)>& change) {
    PortFacts facts = Healthy();
    change(facts);
    return facts;
}

struct DiagnosisCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    PortFacts facts;
    // 0 when the lines are ok, 1 when the worst is a warning, 3 when there is a failure. A skipped
    // line does not raise it: NoProcessTable has two warnings and a skip and still gives 1.
    int exitCode;
    // Each expected line's verdict and a piece of its text, in the report's order; lines not
    // named here must be "ok".
    std::vector<std::pair<Verdict, std::string>> expected;
    // Judged from what is known before an open, so it stays true for BusyAtOpen and for the
    // settings and rate cases, where the trouble shows only during or after the open.
    bool opens = true; // WorthOpening
};

// GoogleTest finds this through the argument's namespace and prints the case's name on failure
// instead of the struct's raw bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* os) {
    *os << c.name;
}

const char* Name(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Skipped:
        return "skip";
    case Verdict::Warning:
        return "warn";
    case Verdict::Failure:
        return "FAIL";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new verdict is not handled.
    return "?";
}

std::string Report(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        text += std::string(Name(f.verdict)) + " " + f.text + "\n";
    }
    return text;
}

class PortDiagnosisTest : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(PortDiagnosisTest, SaysWhatIsWrongAndWhatToDo) {
    const DiagnosisCase& c = GetParam();
    // The findings are computed once and both passes below read them, so the order check and the
    // check for stray lines judge the same report.
    const std::vector<Finding> findings = cli::Diagnose(c.facts);
    EXPECT_EQ(cli::DoctorExitStatus(findings), c.exitCode) << Report(findings);
    EXPECT_EQ(cli::WorthOpening(c.facts), c.opens);
    // Index of the first finding not yet used. Each search starts here, which enforces the order;
    // findings skipped on the way are left to the second loop.
    std::size_t next = 0;
    for (const auto& [verdict, text] : c.expected) {
        const auto found =
            std::find_if(findings.begin() + static_cast<std::ptrdiff_t>(next), findings.end(),
                         [&](const Finding& f) {
                             // Text alone is not enough: the right words under the wrong verdict
                             // must not count as a match.
                             return f.verdict == verdict && f.text.find(text) != std::string::npos;
                         });
        // Must stop the test here: going on with end() would put next past the last finding, and
        // the next search would start outside the vector.
        ASSERT_NE(found, findings.end()) << Name(verdict) << " " << text << "\n"
                                         << Report(findings);
        // The step past the match keeps one finding from serving two expected lines. A match at
        // index 1 makes the next search start at index 2.
        next = static_cast<std::size_t>(found - findings.begin()) + 1;
    }
    // The other direction: the loop above proves that expected lines are there, this one that
    // nothing else went wrong. A finding must also stay on one line, since the doctor prints it as
    // one line of its report.
    for (const Finding& f : findings) {
        EXPECT_EQ(f.text.find('\n'), std::string::npos) << f.text;
        const bool named = std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& e) {
            return e.first == f.verdict && f.text.find(e.second) != std::string::npos;
        });
        // A skipped line is not ok either, so a case that produces one has to list it, as those
        // with kNotOpened do.
        EXPECT_TRUE(f.verdict == Verdict::Ok || named) << Report(findings);
    }
}

// Placed last in a case's list, it also pins that this line follows the others named there. Its
// rate is the one set in Healthy().
const auto kOpened = std::pair{Verdict::Ok, std::string("opened it as an upload does; read back: "
                                                        "raw 8N1, no flow control, 230400 baud")};
const auto kNotOpened = std::pair{Verdict::Skipped, std::string("not opened")};

INSTANTIATE_TEST_SUITE_P(
    Cases, PortDiagnosisTest,
    ::testing::Values(
        DiagnosisCase{"AllWell",
                      Healthy(),
                      0,
                      {{Verdict::Ok, "you may read and write /dev/ttyUSB0 (owner root, group "
                                     "dialout, mode 0660)"},
                       {Verdict::Ok, "no other program holds it"},
                       {Verdict::Ok, "ModemManager is not running"},
                       {Verdict::Ok, "brltty is not running and no udev rule hands this device"},
                       kOpened}},
        DiagnosisCase{"NotInDialout",
                      Changed([](PortFacts& f) {
                          // Mode and group name stay as they were, so the advice can still name
                          // dialout as the group to join.
                          f.node.callerMayOpen = f.node.callerInGroup = f.node.accountInGroup =
                              false;
                          f.open.reset();
                      }),
                      3,
                      {{Verdict::Failure, "run 'sudo usermod -aG dialout $USER', then log out "
                                          "and in again"},
                       kNotOpened},
                      false},
        DiagnosisCase{
            "JoinedButNotLoggedInAgain",
            Changed([](PortFacts& f) {
                // accountInGroup stays true, the only difference from NotInDialout, and it turns
                // the advice from usermod to a new login.
                f.node.callerMayOpen = f.node.callerInGroup = false;
                f.open.reset();
            }),
            3,
            {{Verdict::Failure, "log out and in again (or run 'newgrp dialout'"}, kNotOpened},
            false},
        // Without a process table nobody's open files can be seen: no "ok", and no open that
        // could change the line under an unseen holder.
        DiagnosisCase{"NoProcessTable",
                      Changed([](PortFacts& f) {
                          // One missing source costs two answers, since holders and the two
                          // daemons are both looked up among the processes. Not knowing is a
                          // warning, not a failure, so the status is 1 although the port stays
                          // closed.
                          f.holders.unknown = true;
                          f.open.reset();
                      }),
                      1,
                      {{Verdict::Warning, "cannot tell whether another program holds it: the "
                                          "process table lists no process (is /proc mounted?)"},
                       {Verdict::Warning, "cannot tell whether ModemManager or brltty is running"},
                       kNotOpened},
                      false},
        DiagnosisCase{
            "HeldByAnotherProgram",
            Changed([](PortFacts& f) {
                // The inner braces hold the process, pid and name; the flag after them says
                // whether it has the terminal's other side.
                f.holders.holders = {{{4242, "minicom"}, false}};
                f.open.reset();
            }),
            3,
            {{Verdict::Failure, "held by minicom (pid 4242): close it first"}, kNotOpened},
            false},
        DiagnosisCase{"TerminalsOtherSideIsNoCompetitor",
                      Changed([](PortFacts& f) {
                          // With the flag true the process is reported but does not count as a
                          // holder: the port is still worth opening and the status stays 0.
                          f.holders.holders = {{{77, "dovrik-sim"}, true}};
                      }),
                      0,
                      {{Verdict::Ok, "dovrik-sim (pid 77) holds the terminal's other side"},
                       {Verdict::Ok, "no other program holds it"},
                       kOpened}},
        DiagnosisCase{"OtherUsersProcessesUnseen",
                      Changed([](PortFacts& f) { f.holders.hidden = 12; }),
                      0,
                      {{Verdict::Ok, "(root sees them all)"}}},
        DiagnosisCase{"ModemManagerMayProbe",
                      Changed([](PortFacts& f) {
                          f.modemManager = {{612, "ModemManager"}};
                      }),
                      1,
                      {{Verdict::Warning,
                        "ModemManager is running (pid 612) and may open the port to look for a "
                        "modem, sending it AT commands: stop it ('sudo systemctl disable --now "
                        "ModemManager') or have it leave the board alone with a udev rule: "
                        "ATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\", "
                        "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
                       kOpened}},
        DiagnosisCase{"ModemManagerOnAUart",
                      Changed([](PortFacts& f) {
                          f.path = "/dev/ttyS0";
                          f.identity->name = "ttyS0";
                          // Without USB ids the suggested udev rule has to match the kernel's name
                          // for the port instead, hence the new name above.
                          f.identity->usb.reset();
                          f.modemManager = {{612, "ModemManager"}};
                      }),
                      1,
                      {{Verdict::Warning, "KERNEL==\"ttyS0\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
                       {Verdict::Ok, "brltty is not running"}}},
        DiagnosisCase{"ModemManagerToldToLeaveIt",
                      Changed([](PortFacts& f) {
                          f.modemManager = {{612, "ModemManager"}};
                          // The process is still running, as in ModemManagerMayProbe; this flag
                          // alone turns the warning into an ok line.
                          f.modemManagerIgnores = true;
                      }),
                      0,
                      {{Verdict::Ok, "udev tells it to leave this port alone"}}},
        DiagnosisCase{"BrlttyRunningAndItsRules",
                      Changed([](PortFacts& f) {
                          // Two processes, so the text must switch to the plural "pids" and list
                          // both.
                          f.brltty = {{7, "brltty"}, {9, "brltty"}};
                          // Reported in a line of its own. The suggested link works because udev
                          // lets a file in /etc/udev/rules.d replace the one of the same name in
                          // /usr/lib, and a link to /dev/null empties it.
                          f.brlttyRules = {"/usr/lib/udev/rules.d/85-brltty.rules"};
                      }),
                      1,
                      {{Verdict::Warning, "brltty is running (pids 7, 9)"},
                       {Verdict::Warning,
                        "/usr/lib/udev/rules.d/85-brltty.rules hands USB 1a86:7523 to brltty, "
                        "which then takes the port when the board is plugged in: without a "
                        "braille display, 'sudo apt remove brltty' (or hide the rules: 'sudo ln "
                        "-s /dev/null /etc/udev/rules.d/85-brltty.rules')"},
                       kOpened}},
        DiagnosisCase{
            "BusyAtOpen",
            Changed([](PortFacts& f) { f.open = platform::Status::fromErrno(EBUSY, "open"); }),
            3,
            {{Verdict::Failure, "cannot open /dev/ttyUSB0: the port is busy"}}},
        DiagnosisCase{
            "SettingsNotKept",
            Changed([](PortFacts& f) { f.settings = {false, 7, 'E', 2, true, true, 230400}; }),
            3,
            {{Verdict::Failure,
              "the line did not keep its settings: not raw (line editing, echo or "
              "CR/LF mapping on), 7 data bits, parity E, 2 stop bits, XON/XOFF flow "
              "control, RTS/CTS flow control"}}},
        DiagnosisCase{"SettingsUnreadable",
                      Changed([](PortFacts& f) {
                          // The settings still hold good values, but they mean nothing once
                          // reading them has failed, so the status must be 3.
                          f.readBack = platform::Status::fromErrno(ENOTTY, "line settings");
                      }),
                      3,
                      {{Verdict::Failure, "cannot read its settings back"}}},
        DiagnosisCase{"RateSlightlyOff",
                      Changed([](PortFacts& f) { f.settings.baud = 232000; }),
                      1,
                      {{Verdict::Warning, "runs at 232000 baud for the 230400 asked (0.7 % off)"}}},
        DiagnosisCase{"RateFarOff",
                      Changed([](PortFacts& f) { f.settings.baud = 115200; }),
                      3,
                      {{Verdict::Failure, "(50.0 % off): choose a rate the adapter supports"}}},
        DiagnosisCase{
            "NoNode",
            Changed([](PortFacts& f) { f.node = {}; }),
            3,
            {{Verdict::Failure, "/dev/ttyUSB0: no such device (is the board plugged in?"}},
            false},
        DiagnosisCase{"RegularFile",
                      Changed([](PortFacts& f) { f.node.characterDevice = false; }),
                      3,
                      {{Verdict::Failure, "/dev/ttyUSB0 is no device"}},
                      false},
        DiagnosisCase{"PseudoTerminalMaster",
                      Changed(
                          [](PortFacts& f) {
                              // Device number 5:2 is /dev/ptmx on Linux. It is a character device
                              // too, so the number is what rules it out.
                              f.node.major = 5;
                              f.node.minor = 2;
                          }),
                      3,
                      {{Verdict::Failure, "cannot use /dev/ttyUSB0 as a port: it is a "
                                          "pseudo-terminal master"}},
                      false}),
    [](const ::testing::TestParamInfo<DiagnosisCase>& param) { return param.param.name; });

} // namespace
