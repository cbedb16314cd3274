/*
 * Maps Win32 error codes to errno values in one switch that keeps no state. Several codes fold
 * into one result, so the exact Win32 cause cannot be recovered from it.
 */
#include "platform/win32/Win32Error.h"

#include <windows.h>

#include <cerrno>

namespace platform {

int ErrnoFromWin32(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return ENODEV;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TIMEOUT:
    // A wait that runs out reports WAIT_TIMEOUT, a different number from ERROR_TIMEOUT, so both
    // need a case.
    case WAIT_TIMEOUT:
        return ETIMEDOUT;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    // A code without its own case still counts as a failure; only ERROR_SUCCESS gives 0.
    default:
        return EIO;
    }
}

} // namespace platform
