// Names written into human output: control characters as C escapes, every other byte kept.
#include "diagnosis/EscapedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(EscapedTextTest, ControlCharactersBecomeCEscapesAndNothingElseChanges) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ttyUSB0", "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_A5-if00", "/dev/serial/by-id/usb-FTDI_A5-if00"},
        {"a\nb", "a\\nb"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f\x01", "\\x7f\\x01"},
        // UTF-8 and other high bytes are no control characters; a backslash stays as it is.
        {"tty\xc3\xa9\xff", "tty\xc3\xa9\xff"},
        {"a\\nb", "a\\nb"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(cli::EscapeControlCharacters(text), escaped) << escaped;
    }
}

} // namespace
