// Where `tolvane` without arguments finds the window program: beside itself in the build tree,
// under libexec when installed, and nothing that is not an executable file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli/WindowLauncher.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void MakeFile(const fs::path& path, fs::perms mode) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the mode changes.
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, mode);
}

constexpr fs::perms kExecutable = fs::perms::owner_all;
constexpr fs::perms kNotExecutable = fs::perms::owner_read | fs::perms::owner_write;

TEST(WindowLauncherTest, FindsTheProgramBesideTolvaneFirst) {
    TempDir dir;
    MakeFile(dir.path() / "bin" / "tolvane-window", kExecutable);
    MakeFile(dir.path() / "libexec" / "tolvane" / "tolvane-window", kExecutable);
    // No file named tolvane is made here: the path only tells the search which folder to start
    // from.
    EXPECT_EQ(cli::FindWindowProgram(dir.path() / "bin" / "tolvane"),
              dir.path() / "bin" / "tolvane-window");
}

TEST(WindowLauncherTest, FindsTheInstalledProgramUnderLibexec) {
    TempDir dir;
    // The folder stays empty, so the search has to go on from bin to ../libexec/tolvane.
    fs::create_directories(dir.path() / "bin");
    MakeFile(dir.path() / "libexec" / "tolvane" / "tolvane-window", kExecutable);
    EXPECT_EQ(cli::FindWindowProgram(dir.path() / "bin" / "tolvane"),
              dir.path() / "libexec" / "tolvane" / "tolvane-window");
}

TEST(WindowLauncherTest, IgnoresWhatCannotBeStarted) {
    TempDir dir;
    MakeFile(dir.path() / "bin" / "tolvane-window", kNotExecutable);
    // A folder usually has its execute bits set, so a look at the mode alone would accept this
    // one.
    fs::create_directories(dir.path() / "libexec" / "tolvane" / "tolvane-window"); // a folder
    EXPECT_EQ(cli::FindWindowProgram(dir.path() / "bin" / "tolvane"), std::nullopt);
}

} // namespace
