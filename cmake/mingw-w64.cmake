# Cross-build for Windows with Debian's mingw-w64 (posix threads, for std::thread).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake [-DTOLVANE_WINDOWS_ARCH=i686] ...
# x86_64 is the target; i686 keeps the code 32-bit clean. TOLVANE_WINE names the program that
# runs the x86_64 test executables here (wine64); the i686 build has none and only compiles.
set(CMAKE_SYSTEM_NAME Windows)
set(TOLVANE_WINDOWS_ARCH x86_64 CACHE STRING "x86_64 or i686")
set(CMAKE_SYSTEM_PROCESSOR ${TOLVANE_WINDOWS_ARCH})
set(triple ${TOLVANE_WINDOWS_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(TOLVANE_WINDOWS_ARCH STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
