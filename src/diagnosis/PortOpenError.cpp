/*
 * Builds the one-line messages for a port that cannot be opened or used. DescribePortOpenError
 * picks the text by errno value and hands the two permission errors to DescribePermissionDenied,
 * which goes from the most specific explanation to the bare facts of the node. DescribeNotAPort
 * looks at the node alone and needs no errno value. Nothing here touches the port: the answers are
 * as fresh as the PortNode passed in.
 */
#include "diagnosis/PortOpenError.h"

#include "diagnosis/EscapedText.h"
#include "platform/UserMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

std::string Octal(unsigned mode) {
    // A mode of at most 07777 takes four digits and the terminator; smaller ones are padded, so 0
    // prints as "0000".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

} // namespace

// The remedy only where it would work: joining the group does not open another user's
// pseudo-terminal or a node only its owner may use.
std::string DescribePermissionDenied(const PortNode& node) {
    std::string text = "permission denied";
    if (!node.found) {
        return text;
    }
    // Has to come before the next test, which is true here as well and would advise a usermod that
    // has already been done.
    if (node.groupWouldHelp() && node.accountInGroup) {
        return text + "; your account joined the " + node.groupName +
               " group after this session began: log out and in again (or run 'newgrp " +
               node.groupName + "' in this shell)";
    }
    if (node.groupWouldHelp()) {
        return text + "; the port belongs to the " + node.groupName +
               " group: run 'sudo usermod -aG " + node.groupName +
               " $USER', then log out and in again";
    }
    const std::string facts = " (owner " + node.ownerName + ", group " + node.groupName +
                              ", mode " + Octal(node.mode) + ")";
    // groupWouldHelp() is false for a pseudo-terminal, so its case ends up here. Mode 0620 would
    // pass the owner-only test below without a match, because the group may write.
    if (node.isPseudoTerminalSlave()) {
        return text + ": it is a pseudo-terminal of another user" + facts;
    }
    // 0066 picks the read and write bits of group and others: 0600 leaves 0, 0640 leaves 0040 and
    // goes on.
    if ((node.mode & 0066) == 0) {
        return text + ": only its owner may open it" + facts;
    }
    // For example a 0660 node of group disk: joining would open it, but the group is privileged,
    // so a udev rule is advised instead.
    if ((node.mode & 0060) == 0060 && !node.callerInGroup && node.groupIsPrivileged()) {
        return text + ": only its owner and the " + node.groupName + " group may open it" + facts +
               "; that group grants far more than this port: ask the administrator for a udev "
               "rule that gives the port to a serial group such as dialout";
    }
    // No single cause stands out, for instance when the caller is already in the group, so the
    // owner, group and mode are left to speak for themselves.
    return text + facts;
}

std::string DescribePortOpenError(std::string_view port, int error, const PortNode& node) {
    std::string text = platform::Prefixed("cannot open ");
    // The name is escaped so that a line feed in it cannot split the message.
    text += port.empty() ? std::string("the port") : EscapeControlCharacters(port);
    text += ": ";
    switch (error) {
    case EACCES:
    case EPERM:
        text += DescribePermissionDenied(node);
        break;
    case EBUSY:
        text += "the port is busy: another program holds it open (close it and try again)";
        break;
    case EAGAIN:
        // The port's own refusals come as EBUSY: this is the system refusing a thread.
        text += "the system refused a thread for reading the port: a limit on threads or "
                "processes is reached (close some programs or raise the limit and try again)";
        break;
    case ENOMEM:
        text += "the system is out of memory";
        break;
    case EMFILE:
    case ENFILE:
        text += std::string(std::strerror(error)) + " (close some programs or raise the limit)";
        break;
    case ENOTTY:
        text += "not a serial port (the node is no terminal device; 'tolvane ports' lists the "
                "ports)";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text += "no such device (is the board plugged in? 'tolvane ports' lists the ports)";
        break;
    case EINVAL:
        text += "the driver refused the line settings (check the baud rate)";
        break;
    default:
        // With error 0 strerror() would report success, so a fixed text takes its place.
        text += error != 0 ? std::strerror(error) : "the port did not open";
        break;
    }
    return text;
}

std::string DescribeNotAPort(std::string_view port, const PortNode& node) {
    if (!node.isPseudoTerminalMaster()) {
        return {};
    }
    return platform::Prefixed("cannot use ") + std::string(port) +
           " as a port: it is a pseudo-terminal master, which has no device behind it; name the "
           "terminal's device side instead (the /dev/pts/N that dovrik-sim prints)";
}

} // namespace cli
