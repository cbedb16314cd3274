// `tolvane upload` with several ports against several emulators at once: every line prefixed
// with its port and whole, the same trace per port as a single upload's, the results table and
// the worst status, JSON with the port on every object, stops passed on to every upload, --wait
// for each port on its own, and a port named twice refused before anything is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/TestImage.h"
#include "e2e/UploadRun.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using test_support::SimProcess;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "/dev/pts/7" -> "pts/7", as the command prefixes the port's lines.
std::string Label(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// The text each label's lines carry, prefixes taken off; lines with no known label under "".
std::map<std::string, std::string> ByPort(const std::string& text,
                                          const std::vector<std::string>& labels) {
    std::map<std::string, std::string> parts;
    for (const std::string& line : SplitLines(text)) {
        std::string owner;
        for (const std::string& label : labels) {
            if (line.starts_with(label + ": ")) {
                owner = label;
            }
        }
        parts[owner] += (owner.empty() ? line : line.substr(owner.size() + 2)) + "\n";
    }
    return parts;
}

// The table row of a port: "tolvane: LABEL  STATUS  RESULT ...".
std::regex RowFor(const std::string& label, int status, const std::string& result) {
    return std::regex("(^|\n)tolvane: " + std::regex_replace(label, std::regex("/"), "\\/") + " +" +
                      std::to_string(status) + "  " + result + " ");
}

class MultiUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = (dir_.path() / "multi.img").string();
        SramImage(20000, 20000).Write(image_);
    }

    // Starts an emulator with these arguments and returns its port.
    std::string AddSim(const std::vector<std::string>& args = {}) {
        sims_.push_back(std::make_unique<SimProcess>(args));
        EXPECT_TRUE(sims_.back()->started()) << sims_.back()->error();
        return sims_.back()->slavePath();
    }

    std::vector<std::string> UploadArgs(const std::vector<std::string>& ports,
                                        const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{"upload"};
        for (const std::string& port : ports) {
            args.insert(args.end(), {"-p", port});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(image_);
        return args;
    }

    TempDir dir_;
    std::string image_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
};

TEST_F(MultiUploadTest, EveryPortGetsTheImageAndTheSameTraceAsAlone) {
    const std::vector<std::string> ports{AddSim(), AddSim(), AddSim()};
    const std::string alone = RunUpload(AddSim(), Target::Sram, image_).out;
    ASSERT_FALSE(alone.empty());

    const ChildResult run = RunTolvane(UploadArgs(ports));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);

    std::vector<std::string> labels;
    for (const std::string& port : ports) {
        labels.push_back(Label(port));
    }
    const std::map<std::string, std::string> out = ByPort(run.out, labels);
    const std::map<std::string, std::string> err = ByPort(run.err, labels);
    // Every trace line is whole and carries its port; no stray text.
    EXPECT_EQ(out.count(""), 0u) << run.out;
    for (const std::string& label : labels) {
        ASSERT_TRUE(out.count(label)) << run.out;
        EXPECT_EQ(out.at(label), alone) << label;
        ASSERT_TRUE(err.count(label)) << run.err;
        EXPECT_THAT(err.at(label), ::testing::HasSubstr(std::string(kSuccessLine)));
        EXPECT_THAT(err.at(label), ::testing::ContainsRegex("tolvane: wrote 20,000 bytes to SRAM"));
        EXPECT_TRUE(std::regex_search(run.err, RowFor(label, 0, "success"))) << run.err;
    }
    // tolvane may exit before an emulator has logged the final packet it wrote.
    for (const auto& sim : sims_) {
        EXPECT_TRUE(sim->waitForHostsGone(std::chrono::seconds(20))) << sim->log();
        EXPECT_THAT(sim->log(), ::testing::HasSubstr("upload done")) << sim->log();
    }
}

// Each port's 10 % lines come during the SRAM stream too (from its line time), and its 100 %
// before its success box.
TEST_F(MultiUploadTest, EachPortReportsItsStepsDuringTheSramStream) {
    SramImage(49152, 49152).Write(image_); // about 2 s on a paced line at 230400 baud
    const std::vector<std::string> ports{AddSim({"--pace", "230400"}),
                                         AddSim({"--pace", "230400"})};
    const ChildResult run = RunTolvane(UploadArgs(ports));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    for (const std::string& port : ports) {
        const std::string err = ByPort(run.err, {Label(port)})[Label(port)];
        const std::regex step(R"(tolvane: ([0-9]+) % \()");
        int partWay = 0;
        for (auto it = std::sregex_iterator(err.begin(), err.end(), step);
             it != std::sregex_iterator(); ++it) {
            partWay += std::stoi((*it)[1]) < 100 ? 1 : 0;
        }
        EXPECT_GE(partWay, 3) << err;
        const std::size_t last = err.find("tolvane: 100 % (49,152 of 49,152 bytes");
        ASSERT_NE(last, std::string::npos) << err;
        EXPECT_LT(last, err.find(std::string(kSuccessLine))) << err;
    }
}

struct WorstCase {
    std::string name;
    std::vector<std::string> badSimArgs; // the odd port's emulator; none: a port that is not there
    int status;
    std::string result;
};

void PrintTo(const WorstCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiUploadWorstTest : public MultiUploadTest,
                             public ::testing::WithParamInterface<WorstCase> {};

TEST_P(MultiUploadWorstTest, TheOddPortSetsTheStatusAndTheOthersStillUpload) {
    const WorstCase& c = GetParam();
    const std::string odd =
        c.badSimArgs.empty() ? std::string("/dev/ttyTOLVANENONE") : AddSim(c.badSimArgs);
    const std::vector<std::string> good{AddSim(), AddSim()};
    // The odd one in the middle: neither the first nor the last decides.
    const ChildResult run = RunTolvane(UploadArgs({good[0], odd, good[1]}));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << Describe(run);
    EXPECT_TRUE(std::regex_search(run.err, RowFor(Label(odd), c.status, c.result))) << run.err;
    for (const std::string& port : good) {
        EXPECT_TRUE(std::regex_search(run.err, RowFor(Label(port), 0, "success"))) << run.err;
    }
    // The good ports' emulators come after the odd one's, if it has one.
    for (std::size_t i = c.badSimArgs.empty() ? 0 : 1; i < sims_.size(); ++i) {
        EXPECT_TRUE(sims_[i]->waitForHostsGone(std::chrono::seconds(20))) << sims_[i]->log();
        EXPECT_THAT(sims_[i]->log(), ::testing::HasSubstr("upload done")) << sims_[i]->log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiUploadWorstTest,
    ::testing::Values(WorstCase{"Refused", {"--fault", "1:nak"}, 1, "negative-answer"},
                      WorstCase{"Silent", {"--fault", "1:silent"}, 1, "no-answer"},
                      WorstCase{"NotThere", {}, 3, "port-unavailable"}),
    [](const ::testing::TestParamInfo<WorstCase>& param) { return param.param.name; });

TEST_F(MultiUploadTest, JsonCarriesThePortOnEveryObject) {
    const std::vector<std::string> ports{AddSim(), AddSim({"--fault", "1:nak"})};
    const ChildResult run = RunTolvane(UploadArgs(ports, {"--json"}));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    std::map<std::string, std::vector<std::string>> events;
    std::map<std::string, int> results;
    for (const std::string& line : SplitLines(run.out)) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(object.is_object()) << line;
        ASSERT_TRUE(object.contains("port")) << line;
        const std::string port = object["port"];
        events[port].push_back(object["event"]);
        if (object["event"] == "result") {
            results[port] = object["exit_code"];
        }
    }
    ASSERT_EQ(events.size(), 2u) << run.out;
    for (auto& [port, names] : events) {
        EXPECT_EQ(names.front(), "start") << port;
        EXPECT_EQ(names.back(), "result") << port;
    }
    EXPECT_EQ(results[Label(ports[0])], 0);
    EXPECT_EQ(results[Label(ports[1])], 1);
}

TEST_F(MultiUploadTest, APortNamedTwiceIsAUsageErrorAndNothingIsSent) {
    // The same device by two spellings: a link to it (as /dev/serial/by-id has) and its path.
    const std::string link = (dir_.path() / "board").string();
    const std::string port = AddSim({"--link", link});
    const std::string other = AddSim();
    const ChildResult run = RunTolvane(UploadArgs({link, other, port}));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_EQ(run.err, "tolvane: the port " + port + " is given twice: name each board once\n");
    EXPECT_EQ(run.out, "");
    for (const auto& sim : sims_) {
        EXPECT_TRUE(ReceiveEventsSoFar(*sim).empty()) << sim->log();
    }
}

// Each port gets the line sequences as given: here every line refuses its first change, so no
// port's upload starts.
TEST_F(MultiUploadTest, EveryPortGetsTheLineSequences) {
    const std::vector<std::string> ports{AddSim(), AddSim()};
    const ChildResult run = RunTolvane(UploadArgs(ports, {"--before", "rts"}));
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    for (const std::string& port : ports) {
        EXPECT_THAT(run.err, ::testing::HasSubstr(Label(port) +
                                                  ": tolvane: the line sequence "
                                                  "before the upload failed: modem lines " +
                                                  port + ": "))
            << run.err;
        EXPECT_TRUE(std::regex_search(run.err, RowFor(Label(port), 3, "port-unavailable")))
            << run.err;
    }
    for (const auto& sim : sims_) {
        EXPECT_TRUE(ReceiveEventsSoFar(*sim).empty()) << sim->log();
    }
}

// The shared trace file is the image or one of the ports: a usage error before anything is
// sent. A trace file that cannot be written: every board still gets its image, and the command
// says what was lost and fails.
TEST_F(MultiUploadTest, TheTraceFileIsNeverAPortAndItsLossIsSaid) {
    const std::string first = AddSim();
    const std::string second = AddSim();
    const ChildResult port = RunTolvane(UploadArgs({first, second}, {"--trace", second}));
    ASSERT_TRUE(port.exited()) << Describe(port);
    EXPECT_EQ(port.exitCode, 64) << Describe(port);
    EXPECT_EQ(port.err, "tolvane: --trace " + second + " is the port " + second +
                            ": the trace would go down the line to the board\n");
    for (const auto& sim : sims_) {
        EXPECT_TRUE(ReceiveEventsSoFar(*sim).empty()) << sim->log();
    }

    const ChildResult full = RunTolvane(UploadArgs({first, second}, {"--trace", "/dev/full"}));
    ASSERT_TRUE(full.exited()) << Describe(full);
    EXPECT_EQ(full.exitCode, 1) << Describe(full);
    EXPECT_THAT(full.err, ::testing::EndsWith(
                              "\ntolvane: the trace could not be written to /dev/full: No space "
                              "left on device\n"));
    for (const std::string& label : {Label(first), Label(second)}) {
        EXPECT_TRUE(std::regex_search(full.err, RowFor(label, 0, "success"))) << full.err;
    }
    for (const auto& sim : sims_) {
        EXPECT_TRUE(sim->waitForLog("upload done", 1, std::chrono::seconds(10))) << sim->log();
    }
}

TEST_F(MultiUploadTest, SigtermStopsEveryUpload) {
    // Paced so that the uploads are surely under way when the signal comes.
    SramImage(96 * 1024, 96 * 1024).Write(image_);
    const std::vector<std::string> ports{AddSim({"--pace", "115200"}),
                                         AddSim({"--pace", "115200"})};
    ChildOptions options;
    options.signal = SIGTERM;
    options.signalWhen = "[SEND] [1] data split";
    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    std::vector<std::string> argv{binary};
    const std::vector<std::string> args = UploadArgs(ports, {"--baud", "115200"});
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildResult run = RunChild(binary, argv, std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 143) << Describe(run);
    for (const std::string& port : ports) {
        EXPECT_THAT(run.err, ::testing::HasSubstr(Label(port) + ": tolvane: stopped by SIGTERM"));
        EXPECT_TRUE(std::regex_search(run.err, RowFor(Label(port), 143, "stopped"))) << run.err;
    }
    for (const auto& sim : sims_) {
        EXPECT_THAT(sim->log(), ::testing::Not(::testing::HasSubstr("upload done")));
    }
}

TEST_F(MultiUploadTest, EachPortWaitsForItself) {
    const std::string present = AddSim();
    const std::string later = AddSim();
    const std::string link = (dir_.path() / "later-port").string();
    const char* binary = std::getenv("TOLVANE_BIN");
    ASSERT_NE(binary, nullptr);
    std::vector<std::string> argv{binary};
    const std::vector<std::string> args = UploadArgs({present, link}, {"--wait=30"});
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string waiting = link + ": tolvane: waiting up to 30 s for " + link + " to appear\n";
    std::string err;
    ChildOptions options;
    options.onError = [&](std::string_view piece) {
        const bool seen = err.find(waiting) != std::string::npos;
        err += piece;
        if (!seen && err.find(waiting) != std::string::npos) {
            std::filesystem::create_symlink(later, link);
        }
    };
    const ChildResult run = RunChild(binary, argv, std::chrono::seconds(60), options);
    ASSERT_TRUE(run.exited()) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_THAT(run.err, ::testing::HasSubstr(waiting));
    // The port that was there did not wait.
    EXPECT_THAT(run.err,
                ::testing::Not(::testing::HasSubstr(Label(present) + ": tolvane: waiting")));
    for (const auto& sim : sims_) {
        EXPECT_THAT(sim->log(), ::testing::HasSubstr("upload done target=sram")) << Describe(run);
    }
}

} // namespace
} // namespace e2e
