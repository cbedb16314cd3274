#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"

// A dialog template as the system's dialog manager reads it from memory (the extended layout,
// DLGTEMPLATEEX and its items). Plain bytes, no Win32 types: built and tested on every system.
namespace platform::ui::win32 {

// The predefined window classes, by the ordinals the template names them with.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;
constexpr std::uint16_t kComboBoxAtom = 0x0085;
// The common controls' progress bar has no ordinal: it is named.
inline constexpr char16_t kProgressClass[] = u"msctls_progress32";

// DEFAULT_CHARSET: the font's own character set.
constexpr std::uint8_t kDefaultCharset = 1;

// The style a control gets natively. The layer alone changes check marks, so automatic check
// boxes and radio buttons become their plain kinds (a click only notifies); buttons tell when
// they take the focus (BS_NOTIFY), as edits and combo boxes always do.
unsigned NativeControlStyle(const ControlTemplate& control);

// The style of the native dialog: created hidden (the layer shows it) and with the template's
// font.
unsigned NativeDialogStyle(const DialogTemplate& dialog);

// The bytes of `dialog`: the header (version 1, signature 0xFFFF), no menu, the standard dialog
// class, the caption, the font (point size, weight, italic, charset, face), then each control
// DWORD-aligned in template order with its class ordinal (or name), text and no creation data.
// Pictures get no text: their images are set after creation, from the program's art.
// Text is converted from UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::vector<std::uint8_t> BuildDialogTemplateBytes(const DialogTemplate& dialog);

// UTF-8 to UTF-16 as the template stores text.
std::u16string Utf16FromUtf8(std::string_view text);

} // namespace platform::ui::win32
