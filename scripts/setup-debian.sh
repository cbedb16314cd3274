#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Tolvane need.
# Each package is installed only when missing; apt-get update runs only then.
# Usage: scripts/setup-debian.sh [windows] [qemu]
#   windows: also the Windows cross-build and wine (scripts/windows.sh)
#   qemu:    also the virtual machine that runs real kernel serial drivers (scripts/real-serial.sh)
set -euo pipefail

# package            why
PACKAGES=(
  build-essential    # g++ 12 and make: the C++20 compiler
  cmake              # the build system (3.25)
  pkg-config         # locates libraries for CMake
  ccache             # compiler cache: repeated builds (sanitizers, CI, a second clone) recompile only changes
  libgtest-dev       # GoogleTest: the unit and end-to-end tests
  libgmock-dev       # GoogleMock: fakes in the tests
  libbenchmark-dev   # Google Benchmark: bench/
  strace             # system call counts of an upload in bench/cli
  libcli11-dev       # CLI11: command line parsing of tolvane and dovrik-sim
  nlohmann-json3-dev # JSON for Modern C++: the JSON output of tolvane ports, info and upload
  libudev-dev        # libudev: tolvane station waits on udev's events of adapters plugged in and out
  libwxgtk3.2-dev    # wxWidgets 3.2 (GTK): the real-window back end
  xvfb               # a virtual X display for the window tests in CI
  xauth              # used by xvfb-run
  xdotool            # drives the real window in its tests
  openbox            # a window manager for the window tests that depend on one (frame, size)
  libx11-dev         # Xlib: the window tests send the window manager's close request
  x11-apps           # xwd: screenshots of the window under test
  imagemagick        # converts the screenshot to PNG
  appstream          # appstreamcli: the tests validate the AppStream metadata of the desktop entry
  help2man           # writes the manual pages from the programs' --help at build time
  dpkg-dev           # dpkg-shlibdeps: the Depends of the Debian package (CPack, scripts/package.sh)
  file               # tells CPack which packaged files are programs, for dpkg-shlibdeps
  zsh                # the tests check the zsh completion files with it
  clang              # clang++: builds the libFuzzer targets in fuzz/
  libclang-rt-14-dev # libFuzzer and the sanitizer runtimes for clang
  clang-tidy         # scripts/style.sh: the naming rule of each layer
  clang-format       # scripts/style.sh: the layout of the C++ files (.clang-format)
)

# package                    why (scripts/windows.sh)
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix # the Windows x86_64 cross-compiler, posix threads for std::thread
  g++-mingw-w64-i686-posix   # the 32-bit Windows build, compiled to keep the code 32-bit clean
  wine64                     # runs the x86_64 tests and uploads (/usr/lib/wine/wine64)
  wine                       # wineserver and the wine command
  python3                    # the echoing pseudo-terminal of the serial port tests under wine
  fonts-wine                 # Tahoma, Marlett and the rest of wine's own fonts: labels and the system menu measured as on Windows, not in DejaVu Sans
  nsis                       # makensis: the Windows installer (CPack's NSIS generator)
)

# package                    why (scripts/real-serial.sh)
QEMU_PACKAGES=(
  qemu-system-x86            # the guest machine: xhci with usb-serial adapters (ftdi_sio), a 16550, 9p, qboot
  busybox-static             # the guest's first shell: mounts, loads the driver modules, switches root
  cpio                       # packs the guest's initramfs
  udev                       # the guest runs the host's udev: /dev/serial/by-id links and device properties
  python3                    # runs the cases: QEMU's monitor, the guest's commands, the emulators' logs
)
for set in "$@"; do
  case "$set" in
    windows) PACKAGES+=("${WINDOWS_PACKAGES[@]}") ;;
    qemu) PACKAGES+=("${QEMU_PACKAGES[@]}") ;;
    *)
      echo "setup: unknown package set '$set' (windows, qemu)" >&2
      exit 64
      ;;
  esac
done

names=()
for entry in "${PACKAGES[@]}"; do
  names+=("${entry%% *}")
done

missing=()
for p in "${names[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  # Another installer may hold the lock (a parallel CI run): wait for it rather than fail.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
