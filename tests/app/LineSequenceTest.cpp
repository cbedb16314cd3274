#include "app/LineSequence.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "serial/CComPort.h"
#include "support/PtyPair.h"

namespace {

using Kind = LineStep::Kind;
using Line = platform::SerialDevice::ModemLine;
using std::chrono::milliseconds;

LineStep Raise(Line line) {
    return {Kind::Raise, line, {}};
}
LineStep Drop(Line line) {
    return {Kind::Drop, line, {}};
}
LineStep Wait(long ms) {
    return {Kind::Wait, Line::Dtr, milliseconds(ms)};
}

struct SequenceCase {
    std::string text;
    LineSequence steps; // empty: refused
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class LineSequenceParseTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(LineSequenceParseTest, TakesTheStepsInOrderOrRefusesTheWhole) {
    const SequenceCase& c = GetParam();
    LineSequence parsed{Wait(1)}; // replaced, or emptied on a refusal
    const std::string why = ParseLineSequence(c.text, parsed);
    EXPECT_EQ(parsed, c.steps);
    if (c.steps.empty()) {
        EXPECT_EQ(why, "'" + c.text +
                           "' is no line sequence: give comma-separated steps dtr, -dtr, rts, "
                           "-rts, wait=MS (1 to 10000), e.g. dtr,-rts,wait=100ms,rts");
    } else {
        EXPECT_EQ(why, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineSequenceParseTest,
    ::testing::Values(SequenceCase{"dtr", {Raise(Line::Dtr)}},
                      SequenceCase{"+rts", {Raise(Line::Rts)}},
                      SequenceCase{"-dtr,rts,wait=100ms,-rts",
                                   {Drop(Line::Dtr), Raise(Line::Rts), Wait(100), Drop(Line::Rts)}},
                      SequenceCase{"wait=1,wait=10000", {Wait(1), Wait(10000)}},
                      SequenceCase{"dtr,dtr", {Raise(Line::Dtr), Raise(Line::Dtr)}},
                      // Refused: nothing, an empty step, an unknown line, a case the steps do not
                      // use, a wait out of range or without digits, a unit other than ms, spaces.
                      SequenceCase{"", {}}, SequenceCase{"dtr,", {}}, SequenceCase{",dtr", {}},
                      SequenceCase{"dsr", {}}, SequenceCase{"DTR", {}}, SequenceCase{"--dtr", {}},
                      SequenceCase{"wait=0", {}}, SequenceCase{"wait=10001", {}},
                      SequenceCase{"wait=", {}}, SequenceCase{"wait=ms", {}},
                      SequenceCase{"wait=1s", {}}, SequenceCase{"wait=-5", {}},
                      SequenceCase{"wait=99999999999999999999", {}}, SequenceCase{"dtr, rts", {}},
                      SequenceCase{"-wait=5", {}}));

TEST(LineSequencePlayTest, StopsAtTheFirstChangeTheLineRefuses) {
    test_support::PtyPair pty{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(pty.ok());
    CComPort port;
    ASSERT_EQ(port.Open(pty.slavePath(), 115200), 1);
    // Pauses alone need no modem lines.
    EXPECT_TRUE(PlayLineSequence(port, {Wait(1), Wait(1)}).ok());
    // A pseudo-terminal has none: the first change is refused, with the port named.
    const platform::Status refused =
        PlayLineSequence(port, {Wait(1), Drop(Line::Rts), Raise(Line::Dtr)});
    EXPECT_EQ(refused.code, ENOTTY);
    EXPECT_TRUE(refused.text.starts_with("modem lines " + pty.slavePath())) << refused.text;
    port.Close();
    EXPECT_EQ(PlayLineSequence(port, {Raise(Line::Dtr)}).code, EBADF);
}

// A pause cut short (a stop) ends the sequence there: the change after it is not tried, which
// on a pseudo-terminal would have been refused with ENOTTY.
TEST(LineSequencePlayTest, APauseCutShortEndsTheSequenceThere) {
    test_support::PtyPair pty{{.raw = true, .holdSlave = true}};
    ASSERT_TRUE(pty.ok());
    CComPort port;
    ASSERT_EQ(port.Open(pty.slavePath(), 115200), 1);
    std::vector<std::chrono::milliseconds> asked;
    const LinePause stopAtTheSecond = [&](std::chrono::milliseconds time) {
        asked.push_back(time);
        return asked.size() < 2;
    };
    const platform::Status stopped =
        PlayLineSequence(port, {Wait(7), Wait(9000), Raise(Line::Dtr)}, stopAtTheSecond);
    EXPECT_EQ(stopped.code, ECANCELED);
    EXPECT_EQ(stopped.text, "stopped during wait=9000ms");
    EXPECT_EQ(asked, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(7),
                                                             std::chrono::milliseconds(9000)}));
}

} // namespace
