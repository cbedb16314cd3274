/*
 * Turns a dialog template into the byte stream the system's dialog manager parses, and UTF-8 into
 * the UTF-16 it holds. BuildDialogTemplateBytes runs once through the header and then the
 * controls, appending to a Writer, with the two style functions adapting the flags on the way. The
 * stream has no field names or offsets: the order and width of the writes are the format, so a
 * write that is moved, dropped or resized shifts all that follows.
 */
#include "platform/ui/win32/DialogTemplateBytes.h"

#include "platform/ui/Messages.h"

namespace platform::ui::win32 {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned kButtonNotify = 0x4000u; // BS_NOTIFY

class Writer {
public:
    // Low byte first, whatever the host's own byte order: 0x1234 is stored as 34 12.
    void word(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value & 0xFFu));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void dword(std::uint32_t value) {
        word(static_cast<std::uint16_t>(value & 0xFFFFu));
        word(static_cast<std::uint16_t>(value >> 16));
    }
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    // NUL-terminated UTF-16.
    void text(std::u16string_view text) {
        for (const char16_t unit : text) {
            word(static_cast<std::uint16_t>(unit));
        }
        word(0);
    }
    // The leading 0xFFFF tells the reader that an atom follows instead of the characters of a
    // class name.
    void ordinal(std::uint16_t atom) {
        word(0xFFFF);
        word(atom);
    }
    // Counts from the start of the stream. With an empty caption and a one-letter font name the
    // header takes 42 bytes, so two zeros bring the first control to 44.
    void alignToDword() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    // Leaves the writer without its bytes, so this has to be the last call on it.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Keeps the low 16 bits in two's complement: -1 becomes 0xFFFF, which the dialog manager reads as
// a signed short.
std::uint16_t Coordinate(int value) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

} // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        std::uint32_t cp = 0;
        // The lead byte's high bits give the sequence's length, its low bits the first part of the
        // code point. A stray continuation byte such as 0x82 matches no case and leaves length at
        // 0.
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
            cp = lead & 0x07u;
        }
        // Checks the length before the loop reads ahead, so a sequence cut off at the end is never
        // read past it. C3 A9 goes from 3 to (3 << 6) | 0x29 = 0xE9.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0u) == 0x80u;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points beyond Unicode are not text.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            out.push_back(kReplacement);
            // Skips one byte only, so that decoding picks up again at the next possible lead. The
            // overlong C0 80 therefore gives two replacement characters.
            ++i;
            continue;
        }
        // Needs a surrogate pair: U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFu)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

unsigned NativeControlStyle(const ControlTemplate& control) {
    unsigned style = control.style | WS_CHILD | WS_VISIBLE;
    if (control.cls == ControlClass::Button) {
        const unsigned type = style & BS_TYPEMASK;
        // Buttons tell when they take the focus, as edits and combo boxes always do.
        style |= kButtonNotify;
        if (type == BS_AUTOCHECKBOX) {
            style = (style & ~BS_TYPEMASK) | BS_CHECKBOX;
        } else if (type == BS_AUTORADIOBUTTON) {
            style = (style & ~BS_TYPEMASK) | BS_RADIOBUTTON;
        }
    }
    return style;
}

unsigned NativeDialogStyle(const DialogTemplate& dialog) {
    // DS_SETFONT is what makes the dialog manager read the font fields. BuildDialogTemplateBytes
    // writes them for every dialog, so without the flag they would be parsed as the first control.
    return (dialog.style & ~WS_VISIBLE) | DS_SETFONT;
}

std::vector<std::uint8_t> BuildDialogTemplateBytes(const DialogTemplate& dialog) {
    Writer out;
    out.word(1);      // dlgVer
    out.word(0xFFFF); // signature: the extended layout
    out.dword(0);     // helpID
    out.dword(dialog.exStyle);
    out.dword(NativeDialogStyle(dialog));
    out.word(static_cast<std::uint16_t>(dialog.controls.size()));
    out.word(Coordinate(dialog.x));
    out.word(Coordinate(dialog.y));
    out.word(Coordinate(dialog.cx));
    out.word(Coordinate(dialog.cy));
    out.word(0); // no menu
    out.word(0); // the standard dialog class
    out.text(Utf16FromUtf8(dialog.caption));
    out.word(static_cast<std::uint16_t>(dialog.font.pointSize));
    out.word(static_cast<std::uint16_t>(dialog.font.weight));
    out.byte(dialog.font.italic ? 1 : 0);
    out.byte(kDefaultCharset);
    out.text(Utf16FromUtf8(dialog.font.name));

    for (const ControlTemplate& control : dialog.controls) {
        out.alignToDword();
        out.dword(0); // helpID
        out.dword(control.exStyle);
        out.dword(NativeControlStyle(control));
        out.word(Coordinate(control.x));
        out.word(Coordinate(control.y));
        out.word(Coordinate(control.cx));
        out.word(Coordinate(control.cy));
        out.dword(static_cast<std::uint32_t>(control.id)); // IDC_STATIC: 0xFFFFFFFF
        switch (control.cls) {
        case ControlClass::Button:
            out.ordinal(kButtonAtom);
            break;
        case ControlClass::Edit:
            out.ordinal(kEditAtom);
            break;
        case ControlClass::Static:
            out.ordinal(kStaticAtom);
            break;
        case ControlClass::ComboBox:
            out.ordinal(kComboBoxAtom);
            break;
        case ControlClass::ProgressBar:
            out.text(kProgressClass);
            break;
        }
        const bool picture = control.cls == ControlClass::Static && control.imageId != 0;
        out.text(picture ? std::u16string() : Utf16FromUtf8(control.text));
        out.word(0); // no creation data
    }
    return out.take();
}

} // namespace platform::ui::win32
