if(WIN32)
  # The Windows installer and the portable folder: `cpack` in a cross-build tree writes
  # Tolvane-<version>-win64.exe (NSIS, Debian's nsis) and Tolvane-<version>-win64.zip, each
  # with the stripped programs and the README. The installer adds a Start-menu entry for the
  # window, offers tolvane.exe on the PATH (off by default, also in a silent install) and
  # writes an uninstaller that takes all of it away again.
  set(CPACK_GENERATOR "NSIS;ZIP")
  set(CPACK_PACKAGE_NAME Tolvane)
  set(CPACK_PACKAGE_VENDOR "Qvex")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware uploader for Dovrik boards")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tolvane)
  set(CPACK_STRIP_FILES ON)
  if(TOLVANE_WINDOWS_ARCH STREQUAL "i686")
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  # The programs in bin (which the PATH entry names), the README above them.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  # The project carries no licence text of its own: the installer's text page shows the README.
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/README.md)
  set(CPACK_PACKAGE_EXECUTABLES tolvane-window "Tolvane")
  set(CPACK_NSIS_DISPLAY_NAME "Tolvane ${PROJECT_VERSION}")
  set(CPACK_NSIS_PACKAGE_NAME "Tolvane")
  set(CPACK_NSIS_MODIFY_PATH ON)
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\tolvane-window.exe")
  set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/icons/tolvane.ico)
  set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/icons/tolvane.ico)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # NSIS writes a 32-bit installer unless told otherwise; the 64-bit build's is 64-bit too
  # (Debian's nsis has the amd64 stubs), so that it installs where a 64-bit Windows runs it as
  # a native program. The template has no variable for the target: it rides on the compressor's
  # line, before any section.
  if(TOLVANE_WINDOWS_ARCH STREQUAL "x86_64")
    set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  endif()
  include(CPack)
  return()
endif()

# The Debian package: `cpack -G DEB` in the build tree (scripts/package.sh) writes
# tolvane_<version>_<arch>.deb with everything `cmake --install` installs, under /usr.
set(TOLVANE_PACKAGE_CONTACT "Tolvane developers <tolvane@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware uploader for Dovrik boards")
# Lines as they stand in the control file, each under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane loads .img firmware images into Dovrik boards over a serial port, into
the board's SRAM or into its QSPI flash: a desktop window for everyday use, the
tolvane command line for scripts, and dovrik-sim, a device emulator on a
pseudo-terminal, to try everything without a board.")
# The version tolvane --version shows, all four parts.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# tolvane_2.0.0.0_amd64.deb; the tests and benchmarks install nothing, so they stay out.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) reads the libraries the binaries link, wxWidgets and GTK for the
# window, and writes Depends with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not needed to run, but where the completion files and the icons take effect.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
