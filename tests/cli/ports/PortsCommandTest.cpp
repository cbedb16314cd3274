/*
 * Runs cli::RunPortsCommand on port reports built by hand, so what it prints does not depend on
 * the ports of the machine that runs the tests. The command takes a function that returns the
 * reports, a flag that picks JSON over text, and two streams, which here are string streams read
 * back afterwards. Text is compared as a whole string, while JSON from the filled lists is parsed,
 * checked for shape by ExpectPortSchema and then for values. The same reports feed both forms, so
 * a change to a report must be followed in the text and in the JSON expectations.
 */
#include "cli/ports/PortsCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

namespace {

using nlohmann::json;

// Three ports as a machine shows them: an FTDI adapter held by minicom, a board without serial
// number that the user may not open, and a UART on the main board.
std::vector<cli::PortReport> Reports() {
    cli::PortReport ftdi;
    // The fields go in by position: name, path, by-id link, driver, USB identity. An empty by-id
    // link means that there is none.
    ftdi.identity = {"ttyUSB0", "/dev/ttyUSB0",
                     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ftdi_sio",
                     platform::UsbIdentity{0x0403, 0x6001, "A50285BI", "FTDI", "FT232R USB UART"}};
    // The node starts out empty and has to be made before its fields are written; a report whose
    // node is never made stands for a system that has none to look at.
    ftdi.node.emplace();
    ftdi.node->found = true;
    ftdi.node->callerMayOpen = true;
    // The inner pair is the pid and the name that the text shows as "minicom (pid 4242)".
    ftdi.holders.holders = {{{4242, "minicom"}, false}};

    cli::PortReport acm;
    acm.identity = {"ttyACM0", "/dev/ttyACM0", "", "cdc_acm",
                    // A descriptor with a control character and a byte that is not UTF-8.
                    platform::UsbIdentity{0x1a86, 0x55d4, "", "", "Dovrik\x1b[2J Loader \xff"}};
    // callerMayOpen is not set for this port, and the expected output is a denied one. The group
    // name set below is what the advice with usermod has to repeat.
    acm.node.emplace();
    acm.node->found = true;
    acm.node->characterDevice = true;
    acm.node->mode = 0660;
    acm.node->group = 20;
    acm.node->groupName = "dialout";

    cli::PortReport uart;
    uart.identity = {"ttyS0", "/dev/ttyS0", "", "serial", std::nullopt};
    uart.node.emplace();
    uart.node->found = true;
    uart.node->callerMayOpen = true;
    // The order counts: the text test expects the blocks in this order and the JSON test picks the
    // ports by index.
    return {ftdi, acm, uart};
}

TEST(PortsCommandTest, TextShowsEachPortAsABlockOfFields) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunPortsCommand(Reports, false, out, err), 0);
    // Comparing the whole string also pins what is absent: no blank line after the last block, and
    // no line for a field without a value, such as the by-id link, maker and holder of ttyACM0.
    // The selector ends in the serial number if there is one, and after the product id if not. In
    // the product name the escape character 0x1b comes out as '?', so a terminal does not obey the
    // sequence, while the byte 0xff passes through unchanged.
    EXPECT_EQ(out.str(),
              "ttyUSB0\n"
              "  by-id    /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
              "  driver   ftdi_sio\n"
              "  usb      0403:6001, serial A50285BI (--port usb:0403:6001:A50285BI)\n"
              "  maker    FTDI\n"
              "  product  FT232R USB UART\n"
              "  access   read and write\n"
              "  held by  minicom (pid 4242)\n"
              "\n"
              "ttyACM0\n"
              "  driver   cdc_acm\n"
              "  usb      1a86:55d4, no serial number (--port usb:1a86:55d4)\n"
              "  product  Dovrik?[2J Loader \xff\n"
              "  access   permission denied; the port belongs to the dialout group: run 'sudo "
              "usermod -aG dialout $USER', then log out and in again\n"
              "\n"
              "ttyS0\n"
              "  driver   serial\n"
              "  access   read and write\n");
    EXPECT_EQ(err.str(), "");
}

// The schema the README documents: every port has every key, with these types.
void ExpectPortSchema(const json& port) {
    // An ASSERT leaves this function but not the test that called it, so a loop over ports goes on
    // to the next one. It has to come first because at() throws on a value that is not an object.
    ASSERT_TRUE(port.is_object()) << port;
    // The count together with the seven keys looked up below rules out extra keys; a new key needs
    // both a new check and a new count.
    EXPECT_EQ(port.size(), 7u) << port;
    EXPECT_TRUE(port.at("name").is_string());
    EXPECT_TRUE(port.at("path").is_string());
    EXPECT_TRUE(port.at("by_id").is_string() || port.at("by_id").is_null());
    EXPECT_TRUE(port.at("driver").is_string() || port.at("driver").is_null());
    const json& usb = port.at("usb");
    if (!usb.is_null()) {
        EXPECT_EQ(usb.size(), 6u) << usb;
        for (const char* key : {"vid", "pid", "selector"}) {
            EXPECT_TRUE(usb.at(key).is_string()) << key;
        }
        for (const char* key : {"serial", "manufacturer", "product"}) {
            EXPECT_TRUE(usb.at(key).is_string() || usb.at(key).is_null()) << key;
        }
    }
    const json& access = port.at("access");
    EXPECT_EQ(access.size(), 2u);
    // Null where the system has no node to judge (Windows): then there is no problem to tell.
    if (access.at("read_write").is_null()) {
        EXPECT_TRUE(access.at("problem").is_null());
    } else {
        EXPECT_TRUE(access.at("read_write").is_boolean());
        // The two fields must agree: read_write true goes with a null problem, and false with a
        // problem that is told.
        EXPECT_EQ(access.at("problem").is_null(), access.at("read_write").get<bool>());
    }
    // Looping over a null would run zero times and pass unnoticed, so the type is settled first;
    // an empty array is fine.
    ASSERT_TRUE(port.at("held_by").is_array());
    for (const json& holder : port.at("held_by")) {
        EXPECT_EQ(holder.size(), 3u);
        EXPECT_TRUE(holder.at("pid").is_number_integer());
        EXPECT_TRUE(holder.at("name").is_string());
        EXPECT_TRUE(holder.at("owns_terminal").is_boolean());
    }
}

TEST(PortsCommandTest, JsonFollowsTheDocumentedSchema) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunPortsCommand(Reports, true, out, err), 0);
    const json doc = json::parse(out.str());
    ASSERT_EQ(doc.size(), 1u);
    const json& ports = doc.at("ports");
    // Stops the test before the indexing below, which is undefined on a const array that is too
    // short.
    ASSERT_EQ(ports.size(), 3u);
    for (const json& port : ports) {
        ExpectPortSchema(port);
    }
    EXPECT_EQ(ports[0].at("name"), "ttyUSB0");
    EXPECT_EQ(ports[0].at("by_id"),
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(ports[0].at("usb").at("vid"), "0403");
    EXPECT_EQ(ports[0].at("usb").at("pid"), "6001");
    EXPECT_EQ(ports[0].at("usb").at("serial"), "A50285BI");
    EXPECT_EQ(ports[0].at("usb").at("selector"), "usb:0403:6001:A50285BI");
    EXPECT_EQ(ports[0].at("held_by")[0].at("pid"), 4242);
    EXPECT_EQ(ports[0].at("held_by")[0].at("name"), "minicom");
    EXPECT_TRUE(ports[1].at("usb").at("serial").is_null());
    // JSON carries the control character escaped; the stray byte becomes U+FFFD.
    EXPECT_EQ(ports[1].at("usb").at("product"), "Dovrik\x1b[2J Loader \xef\xbf\xbd");
    EXPECT_FALSE(ports[1].at("access").at("read_write").get<bool>());
    EXPECT_NE(ports[1].at("access").at("problem").get<std::string>().find("usermod"),
              std::string::npos);
    EXPECT_TRUE(ports[2].at("usb").is_null());
    EXPECT_TRUE(ports[2].at("by_id").is_null());
}

// As Windows reports a port: no driver named and no node, so neither is told (not "none", not
// "no device node", which would read as a port nobody can open).
std::vector<cli::PortReport> WindowsReports() {
    cli::PortReport com;
    // The driver is nullopt here, not an empty string, and the node is never made. These are the
    // two gaps that the test below expects as missing lines in text and as nulls in JSON.
    com.identity = {"COM5", "COM5", "", std::nullopt,
                    platform::UsbIdentity{0x0403, 0x6001, "A50285BI", "", ""}};
    cli::PortReport plain;
    plain.identity = {"COM12", "COM12", "", std::nullopt, std::nullopt};
    return {com, plain};
}

TEST(PortsCommandTest, WhatTheSystemDoesNotSayIsLeftOutOrNull) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunPortsCommand(WindowsReports, false, out, err), 0);
    // COM12 has nothing to tell beyond its name, so its block is that single line. The empty maker
    // and product of COM5 get no line either.
    EXPECT_EQ(out.str(), "COM5\n"
                         "  usb      0403:6001, serial A50285BI (--port usb:0403:6001:A50285BI)\n"
                         "\n"
                         "COM12\n");
    std::ostringstream jsonOut;
    // Uses the same err as the text run, so the check at the end covers both runs.
    EXPECT_EQ(cli::RunPortsCommand(WindowsReports, true, jsonOut, err), 0);
    const json ports = json::parse(jsonOut.str()).at("ports");
    ASSERT_EQ(ports.size(), 2u);
    for (const json& port : ports) {
        ExpectPortSchema(port);
        EXPECT_TRUE(port.at("driver").is_null());
        EXPECT_TRUE(port.at("access").at("read_write").is_null());
        EXPECT_TRUE(port.at("access").at("problem").is_null());
    }
    EXPECT_EQ(err.str(), "");
}

TEST(PortsCommandTest, NoPortPrintsAnEmptyListAndANoteOnStandardError) {
    for (const bool asJson : {false, true}) {
        std::ostringstream out;
        std::ostringstream err;
        const int status =
            cli::RunPortsCommand([] { return std::vector<cli::PortReport>{}; }, asJson, out, err);
        EXPECT_EQ(status, 0);
        // The note stays off standard output in both forms, so a program that reads the JSON still
        // gets a whole document with an empty array.
        EXPECT_EQ(out.str(), asJson ? "{\n  \"ports\": []\n}\n" : "");
        EXPECT_EQ(err.str(), "tolvane: no serial port found (is the board plugged in?)\n");
    }
}

// Standard output gone (a full disk, a closed pipe): the list did not get out, which is a failure.
TEST(PortsCommandTest, UnwritableOutputExits1) {
    std::ostringstream out;
    // With badbit set beforehand every insertion into the stream fails, so the command has to
    // notice it from the stream's state.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(cli::RunPortsCommand(Reports, false, out, err), 1);
    EXPECT_EQ(err.str(), "tolvane ports: cannot write standard output\n");
}

} // namespace
