// What `tolvane upload` shows: on a terminal (the bar among the trace lines, as the terminal
// renders them), in a pipe (plain progress lines), the summary's figures against the emulator's
// log, the JSON events, --quiet and --trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/TerminalRun.h"
#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/JsonSchema.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using nlohmann::json;
using test_support::SimProcess;

// The emulator's pace and the command's --baud are both built from this number, so the rate checks
// compare against the speed that the line was given.
constexpr int kBaud = 230400;
// Ten bit times per byte, as with a start bit, eight data bits and a stop bit: 230400 / 10 = 23040
// bytes per second.
constexpr double kLineBytesPerSecond = kBaud / 10.0;
const std::vector<std::string> kPaced = {"--pace", std::to_string(kBaud)};

// One upload that every UploadOutputTest runs. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct OutputCase {
    std::string name;
    Target target;
    TestImage image;
};

// GoogleTest finds this through the argument's namespace; without it a failure would show the
// parameter as raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

// Both payloads come to 49152 bytes, since the QSPI one is two blocks of 8192 and an application
// of 32768. At 23040 bytes per second that is about 2.1 s.
std::vector<OutputCase> OutputCases() {
    // About 2 s each on the paced line: many ticks of the meter among the trace lines.
    return {{"Sram", Target::Sram, SramImage(49152, 49152)},
            {"QspiPka", Target::Qspi, QspiPkaImage(32768)}};
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines. Empty lines in the
// middle are kept, and empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A file that cannot be opened reads as an empty string, so a missing trace file fails the
// comparison in the caller instead of throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The trace of a plain upload of the image, standard output in a pipe.
std::string PlainTrace(const OutputCase& c, const std::string& image) {
    // This emulator runs without --pace, yet the result is compared with paced uploads, so the
    // trace may not depend on how long an upload takes.
    SimProcess sim;
    if (!sim.started()) {
        // ASSERT macros cannot be used in a function that returns a value, so the reason is
        // returned in place of the trace and shows up in the caller's failed comparison.
        return "emulator: " + sim.error();
    }
    const ChildResult run = RunUpload(sim.slavePath(), c.target, image);
    return run.exitCode == 0 ? run.out : Describe(run);
}

// Used with regex_match, so the whole line has to fit. The .* accepts whatever follows the first
// address range, up to the time, the rate and the percentage.
const std::regex kSummary(
    R"(tolvane: wrote [0-9,]+ bytes to (SRAM|QSPI) 0x[0-9A-F]{8}-0x[0-9A-F]{8}.* in [0-9]+\.[0-9] s, [0-9]+\.[0-9] KiB/s, [0-9]+ % of line rate)");

// Each test gets its own fixture, and with it a fresh folder and image file; the emulator is
// started in the test itself because its arguments differ.
class UploadOutputTest : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override {
        image_ = (dir_.path() / "out.img").string();
        GetParam().image.Write(image_);
    }
    // The complete argument list, program first, as RunOnTerminal is given it. The port is a
    // parameter because it is known only once the test's emulator has started.
    std::vector<std::string> UploadArgs(const std::string& port) const {
        const char* binary = std::getenv("TOLVANE_BIN");
        // Building a std::string from a null pointer is undefined, so an unset TOLVANE_BIN becomes
        // an empty program name.
        return {binary == nullptr ? "" : binary,
                "upload",
                "--port",
                port,
                "--baud",
                std::to_string(kBaud),
                "--target",
                std::string(TargetName(GetParam().target)),
                image_};
    }

    TempDir dir_;
    std::string image_;
};

// The screen model the bar is checked on: a bar redrawn with the cursor at its end and "erase to
// the end of the line" leaves its first rows behind once the terminal has narrowed and rewrapped
// it; the meter's way (the cursor at the bar's start, "erase to the end of the screen") leaves
// nothing.
TEST(TerminalScreenTest, ARewrappedBarLeavesDebrisUnlessErasedFromItsStart) {
    const std::string bar(60, '#');
    // Drawn at 80 columns; the terminal narrows to 25 (the bar now takes 3 rows); then erased
    // and a line written in its place.
    const TerminalScreen debris = RenderTerminal(bar + "\r\x1b[Kdone\n", 80, {{bar.size(), 25}});
    ASSERT_EQ(debris.error, "");
    // The carriage return went to the start of the bar's last row: its first two rows stay.
    EXPECT_EQ(debris.lines.front(), std::string(50, '#') + "done");
    const TerminalScreen clean =
        RenderTerminal(bar + "\r" + "\r\x1b[Jdone\n", 80, {{bar.size() + 1, 25}});
    ASSERT_EQ(clean.error, "");
    EXPECT_EQ(clean.lines.front(), "done");
}

// The width of the bar drawn last before each byte of output.
int WidthAt(const TerminalRun& run, std::size_t at, int columns) {
    for (const AppliedResize& resize : run.resizes) {
        if (resize.atByte <= at) {
            columns = resize.columns;
        }
    }
    return columns;
}

// Standard output and standard error on one terminal: what the person sees afterwards is the
// trace, line for line as in a pipe, then the box and the summary, with no bar left anywhere:
// on a terminal of steady width, and on one that narrows (and rewraps the bar drawn at the
// wider width) and widens again during the upload.
TEST_P(UploadOutputTest, OnATerminalTheBarNeverMixesIntoTheTraceAndLeavesNothingBehind) {
    const std::string trace = PlainTrace(GetParam(), image_);
    std::vector<std::string> expected = SplitLines(trace);
    ASSERT_GT(expected.size(), 10u) << trace;
    TerminalOptions steady;
    TerminalOptions resized;
    resized.columns = 100;
    resized.resizes = {{2, 45}, {5, 70}};
    for (const TerminalOptions& terminal : {steady, resized}) {
        SCOPED_TRACE("resizes: " + std::to_string(terminal.resizes.size()));
        SimProcess sim(kPaced);
        ASSERT_TRUE(sim.started()) << sim.error();
        const std::vector<std::string> args = UploadArgs(sim.slavePath());
        const TerminalRun run = RunOnTerminal(args[0], args, terminal, std::chrono::seconds(60));
        ASSERT_TRUE(run.exited) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.resizes.size(), terminal.resizes.size());

        // The bar was drawn part way; every draw fits the line at the width of its moment
        // (a wrapped one would stay), and keeps one length while the width stays.
        // A draw: the bar (or, too narrow for one, the figures), the cursor back at its start.
        const std::regex draw(R"(\r\x1b\[J((?:\[[#-]|\s*[0-9]+%)[^\r\n\x1b]*)\r(?!\n))");
        int partWay = 0;
        int lastWidth = 0;
        std::optional<std::size_t> steadyLength;
        for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), draw);
             it != std::sregex_iterator(); ++it) {
            const std::string bar = (*it)[1];
            const int width =
                WidthAt(run, static_cast<std::size_t>(it->position()), terminal.columns);
            EXPECT_LT(bar.size(), static_cast<std::size_t>(width)) << bar;
            if (width != lastWidth) {
                // The first draw after a resize may have been made before it: not counted.
                lastWidth = width;
                steadyLength.reset();
            } else if (!steadyLength) {
                steadyLength = bar.size();
            } else {
                EXPECT_EQ(bar.size(), *steadyLength) << "the bar's width changed: " << bar;
            }
            if (std::regex_search(bar, std::regex(R"(^\[#+-+\] +[0-9]{1,2}% )"))) {
                ++partWay;
            }
        }
        EXPECT_GT(partWay, 0) << run.output;

        const TerminalScreen screen = RenderTerminal(run.output, terminal.columns, run.resizes);
        ASSERT_EQ(screen.error, "");
        ASSERT_EQ(screen.lines.size(), expected.size() + 3) << run.output;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(screen.lines[i], expected[i]) << "line " << i;
        }
        EXPECT_EQ(screen.lines[expected.size()], "Info: Firmware upload success !");
        EXPECT_TRUE(std::regex_match(screen.lines[expected.size() + 1], kSummary))
            << screen.lines[expected.size() + 1];
        EXPECT_EQ(screen.lines.back(), "");
    }
}

// A terminal that cannot draw a line over itself (TERM=dumb, as an editor's shell buffer) gets
// the plain lines of a log: no escape code, no carriage return but the terminal's own before
// each line feed.
TEST_P(UploadOutputTest, ADumbTerminalGetsPlainLines) {
    SimProcess sim(kPaced);
    ASSERT_TRUE(sim.started()) << sim.error();
    TerminalOptions dumb;
    dumb.environment = {{"TERM", "dumb"}};
    const std::vector<std::string> args = UploadArgs(sim.slavePath());
    const TerminalRun run = RunOnTerminal(args[0], args, dumb, std::chrono::seconds(60));
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    for (std::size_t at = run.output.find('\r'); at != std::string::npos;
         at = run.output.find('\r', at + 1)) {
        ASSERT_EQ(run.output[at + 1], '\n') << run.output.substr(at > 40 ? at - 40 : 0, 80);
    }
    EXPECT_THAT(run.output, ::testing::ContainsRegex("tolvane: [0-9]+ % \\([0-9,]+ of"));
}

// A log gets plain lines, one each time another 10 % is taken, and the summary; the trace
// stays as it was.
TEST_P(UploadOutputTest, InAPipeProgressComesAsPlainLinesAtMostEveryTenPerCent) {
    SimProcess sim(kPaced);
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run = RunUpload(sim.slavePath(), GetParam().target, image_,
                                      std::chrono::seconds(60), {"--baud", std::to_string(kBaud)});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // An exact match, so the progress lines and the summary must be in the report and not here.
    EXPECT_EQ(run.err, "Info: Firmware upload success !\n");
    EXPECT_EQ(run.out, PlainTrace(GetParam(), image_));

    const std::vector<std::string> lines = SplitLines(run.report);
    ASSERT_GE(lines.size(), 2u) << run.report; // a paced upload of 2 s passes some steps
    const std::regex step(
        R"(tolvane: ([0-9]+) % \(([0-9,]+) of ([0-9,]+) bytes(, [0-9.]+ KiB/s, [0-9]+:[0-9]{2} left)?\))");
    int lastStep = 0;
    // The last line is the summary and is checked on its own after the loop.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, step)) << lines[i];
        const int percent = std::stoi(m[1]);
        // Whole division gives the step: 19 % is step 1 and 20 % is step 2. Starting from 0, a
        // line below 10 % fails, and so does a second line within one step, while a jump from 10 %
        // to 35 % is fine.
        EXPECT_GT(percent / 10, lastStep) << run.report;
        lastStep = percent / 10;
    }
    // Steps 1 to 10 once each make ten lines at most, with the summary left out of the count.
    EXPECT_LE(lines.size() - 1, 10u);
    EXPECT_TRUE(std::regex_match(lines.back(), kSummary)) << lines.back();
}

// An empty line is not a JSON value either and throws too, so the output has to be one value per
// line without gaps.
std::vector<json> ParseLines(const std::string& out) {
    std::vector<json> events;
    for (const std::string& line : SplitLines(out)) {
        events.push_back(json::parse(line)); // throws, and fails the test, on anything else
    }
    return events;
}

// The figures against what the emulator logged: the bytes it took, where they went, each
// exchange and its answer; a rate that the line can carry and that agrees with bytes and time.
TEST_P(UploadOutputTest, FiguresAgreeWithTheEmulatorsLogAndTheLineRate) {
    SimProcess sim(kPaced);
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run =
        RunUpload(sim.slavePath(), GetParam().target, image_, std::chrono::seconds(60),
                  {"--baud", std::to_string(kBaud), "--json"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::vector<json> events = ParseLines(run.out);
    ASSERT_GE(events.size(), 3u);
    const std::vector<std::string> log = sim.logLines();

    // Bytes: the payload the emulator took, in total and as the data events add up.
    std::uint64_t logged = 0;
    std::smatch m;
    for (const std::string& line : log) {
        if (std::regex_search(line, m, std::regex(R"(^data n=([0-9]+))"))) {
            logged += std::stoull(m[1]);
        }
    }
    const json& result = events.back();
    ASSERT_EQ(result["event"], "result");
    EXPECT_EQ(result["confirmed"].get<std::uint64_t>(), logged);
    EXPECT_EQ(result["total"].get<std::uint64_t>(), logged);

    // Each exchange: the emulator's answer of the same index, byte for byte.
    std::size_t answered = 0;
    for (const json& event : events) {
        if (event["event"] != "exchange" || !event["answered"].get<bool>()) {
            continue;
        }
        const std::string prefix = "answer index=" + std::to_string(answered) + " bytes=";
        const auto line = FindLine(log, prefix);
        ASSERT_TRUE(line) << prefix;
        EXPECT_EQ(event["answer"], log[*line].substr(prefix.size()));
        EXPECT_TRUE(event["acknowledged"].get<bool>());
        ++answered;
    }
    EXPECT_EQ(answered, CountEvents(log, "answer"));

    // Where: the first packet's address is the first range's start.
    const json& start = events.front();
    ASSERT_EQ(start["event"], "start");
    const auto update = FindLine(log, "update ");
    ASSERT_TRUE(update) << sim.log();
    ASSERT_TRUE(std::regex_search(log[*update], m, std::regex("addr=([0-9a-f]{8})")));
    EXPECT_EQ(start["ranges"][0]["address"].get<std::uint64_t>(), std::stoull(m[1], nullptr, 16));

    // Rate: never above the line, from the bytes and the time, which the line's own time
    // bounds from below (the emulator takes bytes no faster than the line).
    const double seconds = result["seconds"].get<double>();
    const double rate = result["bytes_per_second"].get<double>();
    EXPECT_GE(seconds, 0.9 * static_cast<double>(logged) / kLineBytesPerSecond);
    EXPECT_LE(rate, 1.02 * kLineBytesPerSecond); // a paced line, its rate uncapped
    EXPECT_NEAR(rate, static_cast<double>(logged) / seconds, 1e-6 * rate);
    EXPECT_EQ(result["line_rate_percent"].get<int>(),
              static_cast<int>(std::lround(100.0 * rate / kLineBytesPerSecond)));
    // The summary on standard error is the result's.
    EXPECT_EQ(run.report, result["summary"].get<std::string>() + "\n");

    // Progress comes while no answer does too: during the SRAM stream, from its line time, a
    // step at a time, with a rate before it ends. The last one, at 100 %, comes before the
    // success box and the result.
    int duringLongestWait = 0;
    int withRate = 0;
    int sinceAnswer = 0;
    for (const json& event : events) {
        if (event["event"] == "exchange") {
            duringLongestWait = std::max(duringLongestWait, sinceAnswer);
            sinceAnswer = 0;
        } else if (event["event"] == "progress") {
            ++sinceAnswer;
            withRate += event["bytes_per_second"].is_null() ? 0 : 1;
        }
    }
    EXPECT_GE(duringLongestWait, GetParam().target == Target::Sram ? 10 : 1) << run.out;
    EXPECT_GT(withRate, 0) << run.out;
    const auto box = std::find_if(events.begin(), events.end(),
                                  [](const json& e) { return e["event"] == "message"; });
    ASSERT_NE(box, events.end());
    const auto lastProgress = std::find_if(std::make_reverse_iterator(box), events.rend(),
                                           [](const json& e) { return e["event"] == "progress"; });
    ASSERT_NE(lastProgress, events.rend());
    EXPECT_EQ((*lastProgress)["percent"], 100);
    EXPECT_EQ(
        std::count_if(box, events.end(), [](const json& e) { return e["event"] == "progress"; }),
        0);

    // Progress: taken bytes only grow, and no rate beats the line.
    std::uint64_t lastConfirmed = 0;
    for (const json& event : events) {
        if (event["event"] != "progress") {
            continue;
        }
        EXPECT_GE(event["confirmed"].get<std::uint64_t>(), lastConfirmed);
        lastConfirmed = event["confirmed"].get<std::uint64_t>();
        if (!event["bytes_per_second"].is_null()) {
            EXPECT_LE(event["bytes_per_second"].get<double>(), kLineBytesPerSecond);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UploadOutputTest, ::testing::ValuesIn(OutputCases()),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                             return param.param.name;
                         });

// --- JSON: every line an event of the documented schema, whatever the ending.

// The schema checks refuse what the README's fields rule out, so a passing check means something.
TEST(JsonSchemaTest, RefusesEventsTheFieldsRuleOut) {
    const test_support::JsonSchema schema = test_support::JsonSchema::Installed();
    const json progress = json::parse(R"({"event": "progress", "confirmed": 5, "total": 10,
        "percent": 50, "bytes_per_second": null, "seconds_left": 1.5})");
    EXPECT_EQ(schema.check(progress, "uploadEvent"), "");
    json wrong = progress;
    wrong["percent"] = 101;
    EXPECT_NE(schema.check(wrong, "uploadEvent"), "");
    wrong = progress;
    wrong.erase("seconds_left");
    EXPECT_NE(schema.check(wrong, "uploadEvent"), "");
    wrong = progress;
    wrong["event"] = "bogus";
    EXPECT_NE(schema.check(wrong), "");
    const json exchange = json::parse(R"({"event": "exchange", "index": 1, "of": 3,
        "phase": "load", "kind": "packet", "address": 536870912, "bytes": 20, "answered": false,
        "missing": true, "acknowledged": false, "answer": null})");
    EXPECT_EQ(schema.check(exchange, "uploadEvent"), "");
    wrong = exchange;
    wrong["answer"] = "00 00 00";
    EXPECT_NE(schema.check(wrong, "uploadEvent"), "");
    wrong = exchange;
    wrong["kind"] = "piece";
    EXPECT_NE(schema.check(wrong, "uploadEvent"), "");
}

struct JsonCase {
    std::string name;
    std::vector<std::string> simArgs;
    TestImage image;
    std::string fileName;
    int exitCode;
    std::string reason;
    std::string port = {}; // the emulator's when empty
    // The port is named by the emulator's link, which goes with it: a pseudo-terminal's number,
    // free once the emulator has hung up, may be another test's port by the time the command
    // looks whether its port went away.
    bool linked = false;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(UploadJsonTest, EveryLineIsAnEventOfTheSchemaEndingInTheResult) {
    const JsonCase& c = GetParam();
    TempDir dir;
    const std::string image = (dir.path() / c.fileName).string();
    if (c.fileName != "missing.img") {
        c.image.Write(image);
    }
    std::vector<std::string> simArgs = c.simArgs;
    const std::string link = (dir.path() / "ttyDOVRIK").string();
    if (c.linked) {
        simArgs.insert(simArgs.end(), {"--link", link});
    }
    SimProcess sim(simArgs);
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string port = c.linked ? link : c.port.empty() ? sim.slavePath() : c.port;
    const ChildResult run =
        RunUpload(port, Target::Sram, image, std::chrono::seconds(60), {"--json"});
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);

    const std::vector<json> events = ParseLines(run.out); // no trace line among them
    ASSERT_GE(events.size(), 2u) << run.out;
    const test_support::JsonSchema schema = test_support::JsonSchema::Installed();
    for (const json& event : events) {
        EXPECT_EQ(schema.check(event, "uploadEvent"), "") << event;
        EXPECT_EQ(schema.check(event), "") << event;
        // An answer that never came has no bytes.
        if (event["event"] == "exchange" && event["missing"].get<bool>()) {
            EXPECT_TRUE(event["answer"].is_null()) << event;
            EXPECT_FALSE(event["answered"].get<bool>()) << event;
        }
    }
    EXPECT_EQ(events.front()["event"], "start");
    const json& result = events.back();
    ASSERT_EQ(result["event"], "result");
    EXPECT_EQ(result["exit_code"].get<int>(), run.exitCode);
    EXPECT_EQ(result["ok"].get<bool>(), run.exitCode == 0);
    EXPECT_EQ(result["reason"], c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UploadJsonTest,
    ::testing::Values(
        JsonCase{"Success", {}, SramImage(9000, 9000), "ok.img", 0, "success"},
        JsonCase{"NegativeAnswer",
                 {"--fault", "1:nak"},
                 SramImage(9000, 9000),
                 "nak.img",
                 1,
                 "negative-answer"},
        JsonCase{"NoAnswer",
                 {"--fault", "0:silent"},
                 SramImage(9000, 9000),
                 "silent.img",
                 1,
                 "no-answer"},
        JsonCase{"PortWentAway",
                 {"--fault", "1:hangup"},
                 SramImage(9000, 9000),
                 "gone.img",
                 1,
                 "port-gone",
                 {},
                 true},
        JsonCase{"ImageRefused", {}, SramImage(9000, 9000), "wrong.bin", 2, "image-refused"},
        JsonCase{"ImageMissing", {}, SramImage(9000, 9000), "missing.img", 2, "image-missing"},
        JsonCase{"NoSuchPort",
                 {},
                 SramImage(9000, 9000),
                 "ok.img",
                 3,
                 "port-unavailable",
                 "/dev/tolvane-no-such-port"}),
    [](const ::testing::TestParamInfo<JsonCase>& param) { return param.param.name; });

// --- Where the trace goes.

TEST(UploadTraceTest, QuietDropsTraceAndProgressButNotTheBoxesOrTheSummary) {
    TempDir dir;
    const std::string image = (dir.path() / "quiet.img").string();
    SramImage(20000, 20000).Write(image);
    // Paced, so that 20000 bytes take roughly 0.9 s and progress would have time to appear if
    // --quiet let it through.
    SimProcess sim(kPaced);
    ASSERT_TRUE(sim.started()) << sim.error();
    const ChildResult run =
        RunUpload(sim.slavePath(), Target::Sram, image, std::chrono::seconds(60), {"--quiet"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Info: Firmware upload success !\n");
    const std::vector<std::string> report = SplitLines(run.report);
    ASSERT_EQ(report.size(), 1u) << run.report;
    EXPECT_TRUE(std::regex_match(report[0], kSummary)) << run.report;
}

TEST(UploadTraceTest, TraceFileHoldsTheTraceByteForByteWithOrWithoutJson) {
    TempDir dir;
    const std::string image = (dir.path() / "traced.img").string();
    // Built by hand so that PlainTrace can be used outside the parameterised tests.
    const OutputCase c{"QspiPka", Target::Qspi, QspiPkaImage(9000)};
    c.image.Write(image);
    const std::string trace = PlainTrace(c, image);
    for (const bool withJson : {false, true}) {
        SimProcess sim;
        ASSERT_TRUE(sim.started()) << sim.error();
        // A name for each round, so the second cannot pass on the file that the first one left.
        const std::string file = (dir.path() / (withJson ? "json.trace" : "plain.trace")).string();
        std::vector<std::string> extra{"--trace", file};
        if (withJson) {
            extra.push_back("--json");
        }
        const ChildResult run =
            RunUpload(sim.slavePath(), c.target, image, std::chrono::seconds(60), extra);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_EQ(ReadFile(file), trace);
        if (withJson) {
            // With --json the events still go to standard output, and a trace line among them
            // would not parse.
            EXPECT_NO_THROW(ParseLines(run.out));
        } else {
            // Without --json nothing else goes to standard output, so sending the trace to a file
            // leaves it empty.
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(UploadTraceTest, ATraceFileThatCannotBeWrittenStopsTheCommandBeforeAnythingIsSent) {
    TempDir dir;
    const std::string image = (dir.path() / "never.img").string();
    SramImage(5000, 5000).Write(image);
    SimProcess sim;
    ASSERT_TRUE(sim.started()) << sim.error();
    // The parent folder is never created, so opening the file fails with the system's "No such
    // file or directory" that the message below ends in.
    const std::string file = (dir.path() / "no-such-folder" / "t.trace").string();
    const ChildResult run = RunUpload(sim.slavePath(), Target::Sram, image,
                                      std::chrono::seconds(60), {"--trace", file});
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_EQ(run.err,
              "tolvane: cannot write the trace to " + file + ": No such file or directory\n");
    // Must come before the log is read: once the device has answered the marker, whatever the
    // command wrote earlier is in the log, so a count of zero means that nothing was sent and not
    // that it had yet to arrive.
    EXPECT_EQ(SendMarker(sim.slavePath()), "");
    EXPECT_EQ(CountEvents(ReceiveEventsSoFar(sim), "update"), 0u) << sim.log();
}

} // namespace
} // namespace e2e
