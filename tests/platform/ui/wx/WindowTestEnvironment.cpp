#include "WindowTestEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/ui/Pictures.h"
#include "res/art/pictures/ArtPictures.h"
#include "support/TempDir.h"

// GTK, GLib, fontconfig and wx keep caches and singletons for the life of the process and
// never free them; LeakSanitizer reports only leaks with none of these libraries on the stack.
extern "C" const char* __lsan_default_suppressions() {
    return wxtest::kLibraryLeakSuppressions;
}

const char* const wxtest::kLibraryLeakSuppressions = "leak:libgtk-3.so\n"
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

// GLib, GTK, Pango, fontconfig, cairo and Xlib are not built for ThreadSanitizer and
// synchronise their own threads (Pango's font loader, GLib's workers) with futexes it cannot
// see; wx shares GLib's locks through GLib's inline functions. What these libraries do inside
// intercepted calls is not checked. Our own code is: every access it makes stays
// instrumented, and a lock it cannot see could only add reports, never hide one.
extern "C" const char* __tsan_default_suppressions() {
    return wxtest::kLibraryRaceSuppressions;
}

// Each entry names exactly one library, as ThreadSanitizer requires.
const char* const wxtest::kLibraryRaceSuppressions = "called_from_lib:libwx_gtk3u_core-3.2.so.0\n"
                                                     "called_from_lib:libwx_baseu-3.2.so.0\n"
                                                     "called_from_lib:libglib-2.0.so.0\n"
                                                     "called_from_lib:libgobject-2.0.so.0\n"
                                                     "called_from_lib:libgio-2.0.so.0\n"
                                                     "called_from_lib:libgmodule-2.0.so.0\n"
                                                     "called_from_lib:libgtk-3.so.0\n"
                                                     "called_from_lib:libgdk-3.so.0\n"
                                                     "called_from_lib:libgdk_pixbuf-2.0.so.0\n"
                                                     "called_from_lib:libatk-1.0.so.0\n"
                                                     "called_from_lib:libatk-bridge-2.0.so.0\n"
                                                     "called_from_lib:libpango-1.0.so.0\n"
                                                     "called_from_lib:libpangoft2-1.0.so.0\n"
                                                     "called_from_lib:libpangocairo-1.0.so.0\n"
                                                     "called_from_lib:libfontconfig.so.1\n"
                                                     "called_from_lib:libfreetype.so.6\n"
                                                     "called_from_lib:libharfbuzz.so.0\n"
                                                     "called_from_lib:libcairo.so.2\n"
                                                     "called_from_lib:libcairo-gobject.so.2\n"
                                                     "called_from_lib:libepoxy.so.0\n"
                                                     "called_from_lib:libxkbcommon.so.0\n"
                                                     "called_from_lib:libdbus-1.so.3\n"
                                                     "called_from_lib:libX11.so.6\n"
                                                     "called_from_lib:libXext.so.6\n"
                                                     "called_from_lib:libXi.so.6\n"
                                                     "called_from_lib:libXtst.so.6\n"
                                                     "called_from_lib:libXfixes.so.3\n"
                                                     "called_from_lib:libXcursor.so.1\n"
                                                     "called_from_lib:libXdamage.so.1\n"
                                                     "called_from_lib:libXcomposite.so.1\n"
                                                     "called_from_lib:libXrandr.so.2\n"
                                                     "called_from_lib:libXinerama.so.1\n"
                                                     "called_from_lib:libXrender.so.1\n"
                                                     "called_from_lib:libxcb.so.1\n"
                                                     "called_from_lib:libxcb-shm.so.0\n"
                                                     "called_from_lib:libxcb-render.so.0\n"
                                                     "called_from_lib:libpixbufloader-svg.so\n"
                                                     "called_from_lib:librsvg-2.so.2\n"
                                                     "called_from_lib:libdconfsettings.so\n";

namespace wxtest {

namespace {

std::string g_noDisplayReason = "not set up";
bool g_ready = false;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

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

// Forks a helper program's process: it is ended when the test process ends, however that
// ends, and its output goes nowhere. Returns as fork() does.
pid_t ForkHelper() {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    return pid;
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
        m_pid = ForkHelper();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return {};
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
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

// A window manager on the private display (openbox): windows then get a frame, and are placed
// and sized as on a desktop. Started only when TOLVANE_TEST_OPENBOX is set; it goes with the
// test process.
class PrivateWindowManager {
public:
    ~PrivateWindowManager() { Stop(); }

    // Starts openbox and waits until it manages the display; false when it did not come up.
    bool Start() {
        m_dir = std::make_unique<TempDir>("tolvane-wm");
        if (!m_dir->ok()) {
            return false;
        }
        const std::string ready = (m_dir->path() / "ready").string();
        if (mkfifo(ready.c_str(), 0600) != 0) {
            return false;
        }
        m_pid = ForkHelper();
        if (m_pid == 0) {
            // openbox runs its start-up command once it manages the screen.
            const std::string startup = "sh -c 'echo > " + ready + "'";
            execlp("openbox", "openbox", "--startup", startup.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid < 0) {
            return false;
        }
        const int fd = open(ready.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        // A FIFO opened without a writer reads as ended at once: wait for the byte itself.
        bool up = false;
        for (int waited = 0; !up && waited < 100; ++waited) {
            pollfd readable{fd, POLLIN, 0};
            char c = 0;
            up = poll(&readable, 1, 100) > 0 && read(fd, &c, 1) == 1;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
        }
        close(fd);
        return up;
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        m_dir.reset();
    }

private:
    pid_t m_pid = -1;
    std::unique_ptr<TempDir> m_dir;
};

void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond.utf8_str() << " failed in " << func.utf8_str() << " ("
                  << file.utf8_str() << ":" << line << "): " << msg.utf8_str();
}

class WindowTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // No settings daemon or accessibility bus in a test session: GTK's file chooser and
        // widgets are told not to look for them.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        // Nothing here draws with OpenGL; without it GDK loads no GL driver (and its threads).
        setenv("GDK_GL", "disable", 1);
        if (XvfbInstalled()) {
            const std::string display = m_xvfb.Start();
            if (display.empty()) {
                g_noDisplayReason = "Xvfb did not start";
                return;
            }
            setenv("DISPLAY", display.c_str(), 1);
            if (IsSet("TOLVANE_TEST_OPENBOX") && !m_windowManager.Start()) {
                g_noDisplayReason = "openbox did not start";
                // Asked for and missing: the tests that need it must not pass without it.
                ADD_FAILURE() << g_noDisplayReason;
                return;
            }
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
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        // The program's pictures, as the window program installs them.
        platform::ui::InstallPictureSource(&m_pictures);
        m_loop = std::make_unique<wxGUIEventLoop>();
        m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
        g_ready = true;
    }

    void TearDown() override {
        if (g_ready) {
            m_activator.reset();
            m_loop.reset();
            wxEntryCleanup();
            platform::ui::InstallPictureSource(nullptr);
            g_ready = false;
        }
        m_windowManager.Stop();
        m_xvfb.Stop();
    }

private:
    PrivateXvfb m_xvfb;
    PrivateWindowManager m_windowManager;
    res::art::ArtPictures m_pictures;
    std::unique_ptr<wxGUIEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment);

} // namespace

bool DisplayReady() {
    return g_ready;
}

const std::string& NoDisplayReason() {
    return g_noDisplayReason;
}

std::string ArtifactDir() {
    return TOLVANE_WX_ARTIFACT_DIR;
}

std::vector<std::pair<std::string, std::string>> ChildSanitizerOptions() {
    std::vector<std::pair<std::string, std::string>> options;
    for (const auto& [variable, file, text] :
         {std::tuple{"TSAN_OPTIONS", "library-races.supp", kLibraryRaceSuppressions},
          std::tuple{"LSAN_OPTIONS", "library-leaks.supp", kLibraryLeakSuppressions}}) {
        const std::string path = ArtifactDir() + "/" + file;
        std::ofstream(path) << text;
        const char* inherited = std::getenv(variable);
        options.emplace_back(variable, std::string(inherited != nullptr ? inherited : "") +
                                           " suppressions=" + path);
    }
    return options;
}

} // namespace wxtest
