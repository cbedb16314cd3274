#include "NativeProbe.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/WideText.h"

namespace probe {

namespace {

HWND H(Hwnd window) {
    return static_cast<HWND>(window);
}

} // namespace

std::string ClassName(Hwnd window) {
    wchar_t name[64] = {};
    const int length = ::GetClassNameW(H(window), name, 64);
    return platform::NarrowToUtf8(std::wstring_view(name, static_cast<std::size_t>(length)));
}

int ControlId(Hwnd window) {
    // The low 32 bits are read as signed, so a stored 0xFFFFFFFF gives -1 even where the window
    // long is 64 bits wide.
    return static_cast<int>(static_cast<std::int32_t>(::GetWindowLongPtrW(H(window), GWLP_ID)));
}

std::string Text(Hwnd window) {
    const int length = ::GetWindowTextLengthW(H(window));
    // GetWindowTextW counts the terminating null in its limit, hence one more: "COM7" needs 5. The
    // reported length may exceed the real one, so the final size is what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(H(window), text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got));
    return platform::NarrowToUtf8(text);
}

std::uint32_t Style(Hwnd window) {
    return static_cast<std::uint32_t>(::GetWindowLongPtrW(H(window), GWL_STYLE));
}

// The RECT is mapped as two points, from screen to parent client coordinates: with the parent's
// client origin at (100, 50), a corner at (110, 70) becomes (10, 20). Without a parent the result
// stays in screen coordinates.
Box RectInParent(Hwnd window) {
    RECT rect;
    ::GetWindowRect(H(window), &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(H(window)), reinterpret_cast<POINT*>(&rect), 2);
    return Box{rect.left, rect.top, rect.right, rect.bottom};
}

Box ClientRect(Hwnd window) {
    RECT rect;
    ::GetClientRect(H(window), &rect);
    return Box{rect.left, rect.top, rect.right, rect.bottom};
}

bool Enabled(Hwnd window) {
    return ::IsWindowEnabled(H(window)) != FALSE;
}

bool Visible(Hwnd window) {
    return ::IsWindowVisible(H(window)) != FALSE;
}

bool Iconic(Hwnd window) {
    return ::IsIconic(H(window)) != FALSE;
}

// 0 is unchecked, 1 checked, 2 indeterminate.
int Check(Hwnd button) {
    return static_cast<int>(::SendMessageW(H(button), BM_GETCHECK, 0, 0));
}

std::vector<std::string> ComboItems(Hwnd combo) {
    std::vector<std::string> items;
    const LRESULT count = ::SendMessageW(H(combo), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer size, so the length must be asked first; it excludes the
        // null that the copy writes.
        const LRESULT length = ::SendMessageW(H(combo), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::SendMessageW(H(combo), CB_GETLBTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        items.push_back(platform::NarrowToUtf8(text));
    }
    return items;
}

// -1 (CB_ERR) when nothing is selected.
int ComboSelection(Hwnd combo) {
    return static_cast<int>(::SendMessageW(H(combo), CB_GETCURSEL, 0, 0));
}

bool DropDownOpen(Hwnd combo) {
    return ::SendMessageW(H(combo), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

int ProgressPos(Hwnd bar) {
    return static_cast<int>(::SendMessageW(H(bar), PBM_GETPOS, 0, 0));
}

int ProgressHigh(Hwnd bar) {
    // FALSE asks for the upper limit; TRUE would return the lower one.
    return static_cast<int>(::SendMessageW(H(bar), PBM_GETRANGE, FALSE, 0));
}

std::uint32_t ProgressBarColour(Hwnd bar) {
    return static_cast<std::uint32_t>(::SendMessageW(H(bar), PBM_GETBARCOLOR, 0, 0));
}

bool HasIcon(Hwnd dialog) {
    return ::SendMessageW(H(dialog), WM_GETICON, ICON_BIG, 0) != 0;
}

std::vector<Hwnd> TabOrder(Hwnd dialog) {
    std::vector<Hwnd> order;
    const HWND first = ::GetNextDlgTabItem(H(dialog), nullptr, FALSE);
    for (HWND item = first; item != nullptr;) {
        order.push_back(item);
        item = ::GetNextDlgTabItem(H(dialog), item, FALSE);
        // The search wraps round, so meeting the first stop again ends the walk: A, B, C, then A
        // breaks. A lone stop follows itself and is listed once.
        if (item == first) {
            break;
        }
    }
    return order;
}

Hwnd Focus() {
    return ::GetFocus();
}

std::vector<std::string> SystemMenuTexts(Hwnd dialog) {
    std::vector<std::string> texts;
    // FALSE fetches the window's own copy of the menu, with its added entries; TRUE would reset it
    // to the default.
    HMENU menu = ::GetSystemMenu(H(dialog), FALSE);
    // A failed count is -1, which skips the loop and leaves the list empty.
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        const int length = ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        texts.push_back(
            platform::NarrowToUtf8(std::wstring_view(text, static_cast<std::size_t>(length))));
    }
    return texts;
}

std::vector<unsigned> SystemMenuIds(Hwnd dialog) {
    std::vector<unsigned> ids;
    HMENU menu = ::GetSystemMenu(H(dialog), FALSE);
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An entry that opens a submenu has no id and reads 0xFFFFFFFF.
        ids.push_back(::GetMenuItemID(menu, i));
    }
    return ids;
}

namespace {
struct Search {
    std::wstring caption;
    HWND found = nullptr;
};
// Returning FALSE stops the enumeration at the first match; the whole caption must match, case
// included.
BOOL CALLBACK MatchCaption(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    if (::IsWindowVisible(window) && search->caption == text) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

Hwnd FindWindowByCaption(const std::string& caption) {
    // May live on the stack, because EnumThreadWindows makes its callbacks before it returns.
    Search search{platform::WidenUtf8(caption), nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Hwnd WaitForDialog(const std::string& caption, int limitMs) {
    const std::wstring wide = platform::WidenUtf8(caption);
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limitMs);
    for (;;) {
        // Searches the top-level windows of all threads by the system's dialog class, so a helper
        // thread can find a box that the UI thread opened. Looking comes before the time check, so
        // a limit of 0 still looks once.
        const HWND found = ::FindWindowW(L"#32770", wide.c_str());
        if (found != nullptr && ::IsWindowVisible(found)) {
            return found;
        }
        if (::GetTickCount64() >= end) {
            return nullptr;
        }
        ::Sleep(5);
    }
}

bool WaitUntilGone(Hwnd window, int limitMs) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limitMs);
    // A destroyed window and a hidden one both end the wait. Sleep serves no messages, so the
    // window's own thread has to run meanwhile.
    while (::IsWindow(H(window)) && ::IsWindowVisible(H(window))) {
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::Sleep(5);
    }
    return true;
}

Hwnd Owner(Hwnd window) {
    return ::GetWindow(H(window), GW_OWNER);
}

std::uint32_t PixelAt(Hwnd window, int x, int y) {
    HDC dc = ::GetDC(H(window));
    // Outside the clipping region this is CLR_INVALID, 0xFFFFFFFF, which equals no 0x00BBGGRR
    // colour.
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(H(window), dc);
    return colour;
}

bool RowHolds(Hwnd window, int y, std::uint32_t colour) {
    const Box box = ClientRect(window);
    HDC dc = ::GetDC(H(window));
    bool found = false;
    for (int x = 0; x < box.right && !found; ++x) {
        found = ::GetPixel(dc, x, y) == colour;
    }
    ::ReleaseDC(H(window), dc);
    return found;
}

Hwnd FirstChild(Hwnd window) {
    return ::GetWindow(H(window), GW_CHILD);
}

Hwnd NextSibling(Hwnd window) {
    return ::GetWindow(H(window), GW_HWNDNEXT);
}

int TextWidth(Hwnd control) {
    const std::wstring text = platform::WidenUtf8(Text(control));
    HDC dc = ::GetDC(H(control));
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(H(control), WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(H(control), dc);
    return size.cx;
}

Box TextBox(Hwnd control) {
    const std::wstring text = platform::WidenUtf8(Text(control));
    HDC dc = ::GetDC(H(control));
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(H(control), WM_GETFONT, 0, 0)));
    RECT box{0, 0, 0, 0};
    const bool statics = ClassName(control) == "Static";
    const UINT prefix = statics && (Style(control) & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0u;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                DT_CALCRECT | DT_SINGLELINE | prefix);
    ::SelectObject(dc, old);
    ::ReleaseDC(H(control), dc);
    return Box{0, 0, static_cast<int>(box.right), static_cast<int>(box.bottom)};
}

std::string FontFace(Hwnd control) {
    HDC dc = ::GetDC(H(control));
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(H(control), WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    const int length = ::GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(H(control), dc);
    return platform::NarrowToUtf8(
               std::wstring_view(face, static_cast<std::size_t>(std::max(length - 1, 0)))) +
           " " + std::to_string(metrics.tmHeight) + " px";
}

Box RectIn(Hwnd window, Hwnd ancestor) {
    RECT rect;
    ::GetWindowRect(H(window), &rect);
    ::MapWindowPoints(HWND_DESKTOP, H(ancestor), reinterpret_cast<POINT*>(&rect), 2);
    return Box{rect.left, rect.top, rect.right, rect.bottom};
}

int SystemMetric(int index) {
    return ::GetSystemMetrics(index);
}

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

ScreenShot CaptureClient(Hwnd window) {
    ScreenShot shot;
    RECT client;
    ::GetClientRect(H(window), &client);
    POINT origin{0, 0};
    ::ClientToScreen(H(window), &origin);
    shot.width = client.right;
    shot.height = client.bottom;
    if (shot.width <= 0 || shot.height <= 0) {
        return ScreenShot{};
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(screen);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    // From the screen, as the user sees it: what lies over the window counts too.
    ::BitBlt(memory, 0, 0, shot.width, shot.height, screen, origin.x, origin.y, SRCCOPY);
    ::GdiFlush();
    const auto* bgra = static_cast<const std::uint8_t*>(bits);
    const std::size_t pixels =
        static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height);
    shot.rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        shot.rgb[i * 3] = bgra[i * 4 + 2];
        shot.rgb[i * 3 + 1] = bgra[i * 4 + 1];
        shot.rgb[i * 3 + 2] = bgra[i * 4];
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    ::ReleaseDC(nullptr, screen);
    return shot;
}

bool SaveBmp(const ScreenShot& shot, const std::string& path) {
    const int stride = (shot.width * 3 + 3) & ~3;
    const auto imageSize = static_cast<DWORD>(stride * shot.height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = shot.width;
    header.biHeight = -shot.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = imageSize;
    std::vector<std::uint8_t> rows(imageSize, 0);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::size_t from =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                 static_cast<std::size_t>(x)) *
                3;
            const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                   static_cast<std::size_t>(x) * 3;
            rows[to] = shot.rgb[from + 2];
            rows[to + 1] = shot.rgb[from + 1];
            rows[to + 2] = shot.rgb[from];
        }
    }
    HANDLE out = ::CreateFileW(platform::WidenUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool ok = ::WriteFile(out, &file, sizeof(file), &written, nullptr) != FALSE &&
              ::WriteFile(out, &header, sizeof(header), &written, nullptr) != FALSE &&
              ::WriteFile(out, rows.data(), imageSize, &written, nullptr) != FALSE;
    ok = ::CloseHandle(out) != FALSE && ok;
    return ok;
}

void Click(Hwnd control) {
    const Box box = ClientRect(control);
    // A client rectangle starts at (0, 0), so half of right and bottom is the centre: 80 by 24
    // gives (40, 12).
    const LPARAM at = MAKELPARAM(box.right / 2, box.bottom / 2);
    ::PostMessageW(H(control), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(H(control), WM_LBUTTONUP, 0, at);
}

// Each char is posted as one UTF-16 unit, which holds for ASCII only.
void Type(Hwnd control, const std::string& ascii) {
    for (const char c : ascii) {
        ::PostMessageW(H(control), WM_CHAR, static_cast<WPARAM>(c), 1);
    }
}

// The low word is the repeat count of 1; the key-up also sets bits 30 and 31, for a key that was
// down and is now released. Characters come only from the receiving loop's TranslateMessage.
void PressKey(Hwnd target, unsigned virtualKey) {
    ::PostMessageW(H(target), WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(H(target), WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void OpenDropDown(Hwnd combo) {
    ::SendMessageW(H(combo), CB_SHOWDROPDOWN, TRUE, 0);
}

Hwnd ComboEdit(Hwnd combo) {
    COMBOBOXINFO info{};
    // The call fails unless the size is set; the zeroed struct then yields a null handle.
    info.cbSize = sizeof(info);
    ::GetComboBoxInfo(H(combo), &info);
    return info.hwndItem;
}

// Posted, so the caller goes on at once even if the handler runs a modal box.
void ChooseSystemMenuItem(Hwnd dialog, unsigned id) {
    ::PostMessageW(H(dialog), WM_SYSCOMMAND, id, 0);
}

void CloseButton(Hwnd dialog) {
    ::PostMessageW(H(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void MinimiseButton(Hwnd dialog) {
    ::PostMessageW(H(dialog), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

} // namespace probe
