/*
 * Drives real windows and reads the screen back. Input goes through wxUIActionSimulator where wx
 * may deliver it, and through xdotool or a short-lived Xlib connection where it must not depend on
 * wx's event loop. The functions that return a closure look up the geometry or X window id at once
 * and capture only those plain values, so running the closure later touches no wx object.
 * Screenshots and single pixels share one path: CaptureScreen collects the output of xwd,
 * DecodeXwd turns it into an image, and a failure travels on as an invalid wxImage.
 */
#include "NativeInput.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

extern char** environ;

namespace wxtest {

void ClickWidget(wxWindow* widget, double fx, double fy) {
    const wxRect area = widget->GetScreenRect();
    wxUIActionSimulator hand;
    // The fractions should stay below 1: a widget at x 100 and 200 wide ends at pixel 299, so fx
    // 0.95 gives 290 but fx 1.0 gives 300, just outside.
    hand.MouseMove(area.GetLeft() + static_cast<int>(area.GetWidth() * fx),
                   area.GetTop() + static_cast<int>(area.GetHeight() * fy));
    hand.MouseClick();
}

void PressKey(int keyCode, int modifiers) {
    wxUIActionSimulator hand;
    hand.Char(keyCode, modifiers);
}

void TypeKeys(const std::string& text) {
    wxUIActionSimulator hand;
    hand.Text(text.c_str());
}

bool RunXdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = "xdotool";
    argv.push_back(name.data());
    // The spawn call wants writable strings, so argv points into these copies; they must stay
    // unresized and alive until it returns.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The result is an error number, not -1 with errno. A program that cannot be started may also
    // show up only as a non-zero exit status below.
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait. Without the retry, status would still be 0 and read as a
    // successful exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::function<void()> ReadyClick(wxWindow* widget) {
    // The position is fixed here, so the widget must be laid out already and must not move before
    // the closure runs.
    const wxRect area = widget->GetScreenRect();
    const wxPoint centre(area.GetLeft() + area.GetWidth() / 2,
                         area.GetTop() + area.GetHeight() / 2);
    return [centre] {
        // One xdotool for the move and the click: the X server puts its pointer back when
        // the client that moved it goes.
        EXPECT_TRUE(RunXdotool(
            {"mousemove", std::to_string(centre.x), std::to_string(centre.y), "click", "1"}))
            << "xdotool failed";
    };
}

namespace {

// GTK's own X window of a top-level window; looked up in the GTK that wx loaded, so that no
// GTK headers are needed. 0 when there is none.
Window XWindowOf(wxWindow* topLevel) {
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    const auto widgetWindow =
        reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto windowXid =
        reinterpret_cast<WindowXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    // GTK has no window for a widget that is not realized yet, which also ends in 0.
    void* gdkWindow = widgetWindow != nullptr ? widgetWindow(topLevel->GetHandle()) : nullptr;
    return gdkWindow != nullptr && windowXid != nullptr ? windowXid(gdkWindow) : 0;
}

// Runs `request` on a connection of its own to the X server; once it returns, the server has
// handled the request.
void WithDisplay(const std::function<void(Display*)>& request) {
    Display* display = XOpenDisplay(nullptr);
    // A failed assertion leaves only this helper: the request is skipped, the test is marked
    // failed and the caller carries on.
    ASSERT_NE(display, nullptr) << "no X display";
    request(display);
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace

std::function<void()> ReadyCloseRequest(wxWindow* topLevel) {
    const Window xid = XWindowOf(topLevel);
    // ASSERT_NE needs a function returning void, so this one can only record the failure and go
    // on.
    EXPECT_NE(xid, 0u) << "the window has no X window";
    return [xid] {
        WithDisplay([xid](Display* display) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = xid;
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] =
                static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the X server delivers the event to the client that created
            // the window, whatever that client has selected.
            XSendEvent(display, xid, False, NoEventMask, &event);
        });
    };
}

void GiveKeyboardTo(wxWindow* topLevel) {
    // The window must be viewable by now; X answers a focus request for an unmapped window with a
    // BadMatch error.
    const Window xid = XWindowOf(topLevel);
    ASSERT_NE(xid, 0u) << "the window has no X window";
    WithDisplay(
        [xid](Display* display) { XSetInputFocus(display, xid, RevertToParent, CurrentTime); });
}

namespace {

// The caller guarantees that four bytes exist from `at`. Each is widened before shifting, as a
// byte of 0x80 or more shifted by 24 would overflow int.
std::uint32_t Be32(const std::vector<unsigned char>& data, std::size_t at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
           (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
}

// Counts the zero bits below a channel's mask: 0xFF00 gives 8. A zero mask gives 0 instead of
// looping for ever.
int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An XWD dump (X11/XWDFile.h): a header of big-endian 32-bit fields, the window name, the
// colour map, then ZPixmap rows of true-colour pixels.
wxImage DecodeXwd(const std::vector<unsigned char>& data) {
    // The furthest field read below ends at byte 79, so this check covers every Be32 call.
    if (data.size() < 100) {
        return wxImage();
    }
    const std::uint32_t headerSize = Be32(data, 0);
    const int width = static_cast<int>(Be32(data, 16));
    const int height = static_cast<int>(Be32(data, 20));
    const bool msbFirst = Be32(data, 28) != 0;
    const std::uint32_t bitsPerPixel = Be32(data, 44);
    const std::size_t bytesPerLine = Be32(data, 48);
    const std::uint32_t masks[3] = {Be32(data, 56), Be32(data, 60), Be32(data, 64)};
    const std::size_t colours = Be32(data, 76);
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    // The header size includes the window name, and each colour map entry takes 12 bytes: a header
    // of 120 with 256 entries puts the pixels at 3192.
    const std::size_t pixels = headerSize + colours * 12;
    if (bytesPerPixel < 3 || bytesPerPixel > 4 ||
        data.size() < pixels + bytesPerLine * static_cast<std::size_t>(height)) {
        return wxImage();
    }
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows advance by the dump's own line length, which may include padding: three 3-byte
            // pixels use 9 bytes of a 12-byte line.
            const unsigned char* p = &data[pixels + y * bytesPerLine + x * bytesPerPixel];
            std::uint32_t value = 0;
            for (std::size_t b = 0; b < bytesPerPixel; ++b) {
                // With the least significant byte first, 33 22 11 00 (hex) becomes 0x00112233; a
                // red mask of 0xFF0000 then yields 0x11.
                const std::size_t shift = 8 * (msbFirst ? bytesPerPixel - 1 - b : b);
                value |= std::uint32_t{p[b]} << shift;
            }
            unsigned char rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = static_cast<unsigned char>((value & masks[c]) >> Shift(masks[c]));
            }
            image.SetRGB(x, y, rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

} // namespace

bool XwdInstalled() {
    return std::system("command -v xwd >/dev/null 2>&1") == 0;
}

wxImage CaptureScreen() {
    std::FILE* pipe = popen("xwd -root -silent 2>/dev/null", "r");
    if (pipe == nullptr) {
        return wxImage();
    }
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        data.insert(data.end(), buffer, buffer + got);
    }
    // The exit status is known only after the pipe is closed; output from a failed xwd is dropped,
    // even if some arrived.
    return pclose(pipe) == 0 ? DecodeXwd(data) : wxImage();
}

bool SaveScreenshot(const wxRect& area, const std::string& path) {
    const wxImage screen = CaptureScreen();
    // GetSubImage requires a rectangle inside the image, so the area is clipped to the screen
    // first.
    return screen.IsOk() && screen.GetSubImage(area.Intersect(wxRect(screen.GetSize())))
                                .SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

wxColour ScreenPixel(const wxPoint& at) {
    // Every call captures the whole screen. A point outside it also gives black, so black alone
    // does not prove what was drawn.
    const wxImage screen = CaptureScreen();
    if (!screen.IsOk() || !wxRect(screen.GetSize()).Contains(at)) {
        return *wxBLACK;
    }
    return wxColour(screen.GetRed(at.x, at.y), screen.GetGreen(at.x, at.y),
                    screen.GetBlue(at.x, at.y));
}

} // namespace wxtest
