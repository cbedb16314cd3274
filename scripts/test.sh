#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
# Most of the suite's time is waiting, not computing: paced lines, the procedures' settle delays,
# the real response timer where it is the point, windows on X. Three tests a core keep the cores
# busy; no test depends on having a core to itself.
jobs=$(($(nproc) * 3))
# The window tests need an X display; without one they get a virtual one.
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j"$jobs"
fi
exec ctest --output-on-failure -j"$jobs"
