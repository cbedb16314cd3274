# What a Windows build (cmake/mingw-w64.cmake) needs besides the sources: the dependencies built
# from Debian's sources for the target, and the settings every target of the build shares.

# MinGW's stat and off_t are 32-bit unless asked; an image of 4 GiB + N bytes would read as N.
add_compile_definitions(_FILE_OFFSET_BITS=64 WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# One .exe that runs alone: the C++ runtime and winpthread linked in, only system DLLs imported.
add_link_options(-static -static-libgcc -static-libstdc++)

# CLI11 is header-only; its Debian config names /usr/include, which must not come before the
# MinGW headers, so only its own folder is put on the include path.
set(header_only_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${header_only_include})
file(CREATE_LINK /usr/include/CLI ${header_only_include}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${header_only_include}
                                              INTERFACE_INCLUDE_DIRECTORIES ${header_only_include})
# nlohmann-json is header-only too: the same, with its own folder.
file(CREATE_LINK /usr/include/nlohmann ${header_only_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${header_only_include} INTERFACE_INCLUDE_DIRECTORIES ${header_only_include})

# The icon is drawn by tools/icon-writer; the Windows build cannot run its own, so it takes one
# built for this machine (scripts/windows.sh builds it first).
set(TOLVANE_HOST_ICON_WRITER "" CACHE FILEPATH "tolvane-icon-writer built for the build machine")
if(NOT EXISTS "${TOLVANE_HOST_ICON_WRITER}")
  message(FATAL_ERROR "A Windows build needs -DTOLVANE_HOST_ICON_WRITER=<tolvane-icon-writer of a "
                      "Linux build> for the program's icon; scripts/windows.sh passes it.")
endif()

# GoogleTest for the target, from the sources Debian ships with libgtest-dev.
macro(tolvane_windows_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endmacro()
