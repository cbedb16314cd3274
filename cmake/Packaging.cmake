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
