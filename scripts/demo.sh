#!/usr/bin/env bash
# The main job: installs what is missing, builds, and shows tolvane at work on a sample image.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
bin="$root/build/src/cli/tolvane"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 30000 /dev/urandom > "$work/app.bin"
"$bin" image create --target sram "$work/app.bin" -o "$work/sample.img"
"$bin" info "$work/sample.img"
