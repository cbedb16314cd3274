/*
 * Resolves a port option to something that can be opened, or to an error with its exit code.
 * ChoosePort passes an option without the USB prefix straight through; a selector is parsed,
 * compared with every port the identify callback returns, and accepted only when exactly one fits.
 * The callback runs only after the selector has parsed, so a malformed one costs no search.
 * SelectorFor writes the form that ParseUsbSelector reads, which lets the error messages offer
 * text that can be typed back.
 */
#include "cli/ports/PortSelector.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cli/ExitCodes.h"
#include "cli/upload/UploadCommand.h"
#include "platform/Format.h"
#include "platform/UserMessage.h"
#include "platform/serial/PortList.h"

namespace cli {

namespace {

// Must stay in lower case: IsUsbSelector folds only the user's text before comparing.
constexpr std::string_view kPrefix = "usb:";

// from_chars takes hex digits of either case but no "0x". Comparing stop with end refuses trailing
// characters, as in "040g", and the length test refuses "00403", whose value alone would fit.
std::optional<std::uint16_t> ParseId(std::string_view text) {
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || text.size() > 4 || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string UsbIds(const platform::UsbIdentity& usb) {
    return platform::Format("%04x:%04x", usb.vendorId, usb.productId);
}

// A port as the error lists it: its name and what sets it apart from its peers.
std::string Describe(const platform::PortIdentity& port) {
    // Dereferences port.usb, so it may be called only for USB ports; ChoosePort skips the others
    // first.
    std::string text = port.name + " (" + UsbIds(*port.usb);
    text += port.usb->serial.empty() ? ", no serial number" : ", serial " + port.usb->serial;
    if (!port.byIdPath.empty()) {
        text += ", " + port.byIdPath;
    }
    return text + ")";
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

} // namespace

bool UsbSelector::matches(const platform::PortIdentity& port) const {
    // A selector without a serial matches any device with these ids, including one that reports no
    // serial.
    return port.usb && port.usb->vendorId == vendorId && port.usb->productId == productId &&
           (!serial || port.usb->serial == *serial);
}

bool IsUsbSelector(std::string_view text) {
    // The length is tested first because std::equal reads as many characters from text as the
    // prefix has. The cast is needed because tolower is undefined for negative char values.
    return text.size() >= kPrefix.size() &&
           std::equal(kPrefix.begin(), kPrefix.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<UsbSelector> ParseUsbSelector(std::string_view text) {
    if (!IsUsbSelector(text)) {
        return std::nullopt;
    }
    text.remove_prefix(kPrefix.size());
    const std::size_t vendorEnd = text.find(':');
    if (vendorEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // For "usb:0403:6001:A50285BI" the text is now "0403:6001:A50285BI": vendorEnd is 4,
    // productEnd is 9, the product is the 4 characters from 5 and the serial starts at 10. Later
    // colons are not searched for and so stay in the serial.
    const std::size_t productEnd = text.find(':', vendorEnd + 1);
    const auto vendor = ParseId(text.substr(0, vendorEnd));
    const auto product = ParseId(text.substr(vendorEnd + 1, productEnd == std::string_view::npos
                                                                ? std::string_view::npos
                                                                : productEnd - vendorEnd - 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    UsbSelector selector{*vendor, *product, std::nullopt};
    if (productEnd != std::string_view::npos) {
        if (productEnd + 1 == text.size()) {
            return std::nullopt; // "usb:0403:6001:" names no serial
        }
        selector.serial = std::string(text.substr(productEnd + 1));
    }
    return selector;
}

std::string SelectorFor(const platform::PortIdentity& port) {
    if (!port.usb) {
        return {};
    }
    std::string text = std::string(kPrefix) + UsbIds(*port.usb);
    // Without a serial the last colon is left off too, since ParseUsbSelector refuses a selector
    // that ends in one.
    return port.usb->serial.empty() ? text : text + ":" + port.usb->serial;
}

PortChoice ChoosePort(const std::string& option, const IdentifyPorts& identify) {
    if (!IsUsbSelector(option)) {
        return {option, {}, kExitOk};
    }
    const std::optional<UsbSelector> selector = ParseUsbSelector(option);
    if (!selector) {
        return {{},
                platform::Prefixed("'") + option +
                    "' is not a USB port: write usb:VID:PID or usb:VID:PID:SERIAL, VID and PID "
                    "in hex as 'tolvane ports' shows them, e.g. usb:0403:6001",
                kExitUsage};
    }
    std::vector<std::string> present;
    std::vector<platform::PortIdentity> matches;
    for (platform::PortIdentity& port : identify()) {
        if (!port.usb) {
            continue;
        }
        // Has to come before the move below, which may empty the port's strings. It records every
        // USB port, matching or not, so that a failed search can show what is plugged in.
        present.push_back(Describe(port));
        if (selector->matches(port)) {
            matches.push_back(std::move(port));
        }
    }
    if (matches.size() == 1) {
        return {matches.front().devNode, {}, kExitOk};
    }
    if (matches.empty()) {
        return {{},
                platform::Prefixed("no port belongs to the USB device ") + option +
                    (present.empty() ? "; no USB serial port is plugged in"
                                     : "; USB serial ports: " + Join(present)),
                kExitPortUnavailable};
    }
    std::vector<std::string> listed;
    for (const platform::PortIdentity& port : matches) {
        listed.push_back(Describe(port));
    }
    // Two ports of one device (a dual adapter) share the serial number: only a path tells them
    // apart.
    const bool serialsDiffer =
        std::all_of(matches.begin(), matches.end(), [&](const platform::PortIdentity& port) {
            // The count includes the port itself, so 1 means unique. Serials A and B make
            // serialsDiffer true; A and A, or A and an empty one, make it false, because a
            // selector cannot ask for an empty serial.
            return !port.usb->serial.empty() &&
                   std::count_if(matches.begin(), matches.end(), [&](const auto& other) {
                       return other.usb->serial == port.usb->serial;
                   }) == 1;
        });
    // The port stays empty, so nothing is picked by guess; the first match only shows what a full
    // selector looks like.
    return {
        {},
        platform::Prefixed(
            option + " matches " + std::to_string(matches.size()) + " ports: " + Join(listed) +
            (serialsDiffer && !selector->serial
                 ? "; add the serial number (" + SelectorFor(matches.front()) + ") or name the port"
                 : "; name the port by its path")),
        kExitPortUnavailable};
}

// Fits IdentifyPorts, so it can be passed to ChoosePort as it stands. Each call lists the ports
// anew.
std::vector<platform::PortIdentity> IdentifySystemPorts() {
    std::vector<platform::PortIdentity> ports;
    for (const std::string& name : platform::ListSerialPorts()) {
        ports.push_back(platform::IdentifyPort(name));
    }
    return ports;
}

} // namespace cli
