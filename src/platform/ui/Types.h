#pragma once

#include <cstdint>
#include <functional>

// Value types of the windowing layer. The application code mirrors the desktop API it was
// written for, so the layer keeps that API's names and integer conventions.
namespace platform::ui {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using COLORREF = std::uint32_t;

constexpr std::uint16_t LOWORD(std::uintptr_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFFu);
}
constexpr std::uint16_t HIWORD(std::uintptr_t v) {
    return static_cast<std::uint16_t>((v >> 16) & 0xFFFFu);
}
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) {
    return static_cast<LPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

// 0x00BBGGRR, as the desktop API packs colours.
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned GetRValue(COLORREF c) {
    return c & 0xFFu;
}
constexpr unsigned GetGValue(COLORREF c) {
    return (c >> 8) & 0xFFu;
}
constexpr unsigned GetBValue(COLORREF c) {
    return (c >> 16) & 0xFFu;
}
// "No colour set": the control draws with the system colour.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// Names a window. Handles are never reused, so a stale handle never reaches a newer window:
// every operation on a handle whose window is gone does nothing and returns 0 / false / empty.
class WindowHandle {
public:
    constexpr WindowHandle() = default;
    constexpr explicit WindowHandle(std::uint64_t value) : value_(value) {}

    constexpr std::uint64_t value() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr bool operator==(WindowHandle, WindowHandle) = default;

    // Handles travel in message parameters (e.g. the control of a WM_COMMAND in lParam).
    constexpr LPARAM toLParam() const { return static_cast<LPARAM>(value_); }
    static constexpr WindowHandle fromLParam(LPARAM v) {
        return WindowHandle(static_cast<std::uint64_t>(v));
    }

private:
    std::uint64_t value_ = 0;
};
using HWND = WindowHandle;

struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as on the desktop.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty rectangle adds nothing.
constexpr Rect UnionRect(const Rect& a, const Rect& b) {
    if (a.IsRectEmpty()) {
        return b;
    }
    if (b.IsRectEmpty()) {
        return a;
    }
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// An icon of the program's resources, named by its resource id (0 = none). Back ends map
// the id to pictures; the layer only carries it. Also serves as the drag cursor.
struct Icon {
    int resourceId = 0;
    constexpr explicit operator bool() const { return resourceId != 0; }
    friend constexpr bool operator==(const Icon&, const Icon&) = default;

    constexpr LRESULT toLResult() const { return resourceId; }
    static constexpr Icon fromParam(std::intptr_t v) { return Icon{static_cast<int>(v)}; }
};
using HICON = Icon;
using HCURSOR = Icon;

// A solid brush: what a colour request answers with. Travels as an LRESULT (0 = none).
class Brush {
public:
    constexpr Brush() = default;
    static constexpr Brush Solid(COLORREF color) { return Brush(color); }

    constexpr explicit operator bool() const { return valid_; }
    constexpr COLORREF color() const { return color_; }
    friend constexpr bool operator==(const Brush&, const Brush&) = default;

    constexpr LRESULT toLResult() const {
        return valid_ ? static_cast<LRESULT>(kValidBit | (color_ & 0xFFFFFFu)) : 0;
    }
    static constexpr Brush fromLResult(LRESULT v) {
        return (static_cast<std::uintptr_t>(v) & kValidBit) != 0
                   ? Brush(static_cast<COLORREF>(static_cast<std::uintptr_t>(v) & 0xFFFFFFu))
                   : Brush();
    }

private:
    static constexpr std::uintptr_t kValidBit = 0x40000000u;
    constexpr explicit Brush(COLORREF color) : color_(color & 0xFFFFFFu), valid_(true) {}
    COLORREF color_ = 0;
    bool valid_ = false;
};
using HBRUSH = Brush;

// One queued message.
struct Msg {
    WindowHandle hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    friend constexpr bool operator==(const Msg&, const Msg&) = default;
};
using MSG = Msg;

} // namespace platform::ui

template <> struct std::hash<platform::ui::WindowHandle> {
    std::size_t operator()(platform::ui::WindowHandle h) const noexcept {
        return std::hash<std::uint64_t>{}(h.value());
    }
};
