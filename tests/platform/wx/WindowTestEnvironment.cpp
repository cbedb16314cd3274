/*
 * Gives the whole test process one display and one initialised wx, set up once before the first
 * test and torn down after the last. Registration happens while statics are constructed; the
 * set-up then prefers a private Xvfb, falls back to an inherited DISPLAY, and starts wx with an
 * active event loop. A missing display is not reported as a test failure: the reason goes into a
 * global string and the ready flag stays false, both readable through accessors. Teardown runs in
 * the opposite order, with the X server last.
 */
#include "WindowTestEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

// GTK, GLib, fontconfig and wx keep caches and singletons for the life of the process and
// never free them; LeakSanitizer reports only leaks with none of these libraries on the stack.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango\n"
           "leak:libcairo\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libatk\n"
           "leak:libX11.so\n"
           "leak:libxkbcommon.so\n"
           "leak:libwx_\n";
}

namespace wxtest {

namespace {

std::string g_noDisplayReason = "not set up";
bool g_ready = false;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Walks PATH by hand: for "/usr/bin:/bin" the first pass ends at 8 and tries /usr/bin/Xvfb, the
// second starts at 9, finds no colon, is cut to the length 13 and tries /bin/Xvfb.
bool XvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A private X server; it goes when the test process goes, however that ends.
class PrivateXvfb {
public:
    ~PrivateXvfb() { Stop(); }

    // Starts Xvfb and returns its display name (":N"), or an empty string.
    std::string Start() {
        int fds[2];
        if (pipe(fds) != 0) {
            return {};
        }
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died between fork and prctl; the death signal would then never
            // come, and the changed parent id is the only sign of it.
            if (getppid() != parent) {
                _exit(127);
            }
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With this copy of the write end open, a child that died would never show as end of file,
        // and the poll would sit out its ten seconds.
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return {};
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        // The limit is per byte: "99\n" gives two digits, stops at the newline and yields ":99".
        while (poll(&ready, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number.push_back(c);
        }
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    void Stop() {
        // Also guards against kill(-1), which would signal every process this user may reach;
        // resetting the id makes a second Stop harmless.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond.utf8_str() << " failed in " << func.utf8_str()
                  << " (" << file.utf8_str() << ":" << line << "): " << msg.utf8_str();
}

class WindowTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // No settings daemon or accessibility bus in a test session: GTK's file chooser and
        // widgets are told not to look for them.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // GTK reads these settings while it initialises, so they are made before wxEntryStart.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        if (XvfbInstalled()) {
            const std::string display = m_xvfb.Start();
            if (display.empty()) {
                g_noDisplayReason = "Xvfb did not start";
                return;
            }
            setenv("DISPLAY", display.c_str(), 1);
        } else if (!IsSet("DISPLAY")) {
            g_noDisplayReason = "DISPLAY is not set and Xvfb is not installed";
            return;
        }
        wxApp::SetInstance(new wxApp);
        wxSetAssertHandler(ReportAssert);
        static char name[] = "tolvane_wx_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        if (!wxEntryStart(argc, argv)) {
            g_noDisplayReason = "wx could not open the display";
            return;
        }
        // The former log target is handed back to the caller, who must delete it.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        m_loop = std::make_unique<wxGUIEventLoop>();
        m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
        g_ready = true;
    }

    void TearDown() override {
        if (g_ready) {
            // The activator refers to the loop and both need wx, so they go in this order before
            // the cleanup.
            m_activator.reset();
            m_loop.reset();
            wxEntryCleanup();
            g_ready = false;
        }
        // Outside the check: the server may be running even when wx failed to start.
        m_xvfb.Stop();
    }

private:
    PrivateXvfb m_xvfb;
    std::unique_ptr<wxGUIEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment);

} // namespace

bool DisplayReady() { return g_ready; }

const std::string& NoDisplayReason() { return g_noDisplayReason; }

std::string ArtifactDir() { return TOLVANE_WX_ARTIFACT_DIR; }

} // namespace wxtest
