// The window's entry point without a display: a message pointing to the command line, and
// exit status 64, before anything of wx is touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/Display.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/wx/RunWindowApp.h"

namespace {

// Unsets an environment variable for one test and puts it back.
class UnsetVariable {
public:
    explicit UnsetVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_saved = value;
        }
        unsetenv(name);
    }
    ~UnsetVariable() {
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        }
    }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(RunWindowAppTest, WithoutADisplayPointsToTheCommandLineAndExits64) {
    const UnsetVariable display("DISPLAY");
    const UnsetVariable wayland("WAYLAND_DISPLAY");
    char name[] = "tolvane";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    platform::ui::WinApp app;
    const int status = platform::ui::wx::RunWindowApp(app, 1, argv);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 64);
    EXPECT_FALSE(platform::ui::HasDisplay());
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("tolvane upload"), std::string::npos) << said;
}

} // namespace
