#pragma once

#include <string>
#include <string_view>

// Win32 takes text as UTF-16; the program's text is UTF-8. Windows builds only.
namespace platform {

// Invalid UTF-8 becomes U+FFFD, as Windows converts it.
std::wstring WidenUtf8(std::string_view text);
std::string NarrowToUtf8(std::wstring_view text);

} // namespace platform
