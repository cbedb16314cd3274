#pragma once

// Win32 error codes as the errno values the layer reports. Windows builds only.
namespace platform {

// The nearest errno value for a GetLastError() code; EIO for the rest.
int ErrnoFromWin32(unsigned long error);

} // namespace platform
