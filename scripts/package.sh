#!/usr/bin/env bash
# Builds the Debian package of Tolvane with CPack. With --check it then installs the package
# through apt, runs the installed programs (tolvane --version, an SRAM upload by the installed
# tolvane to the installed dovrik-sim, the files the package should hold) and removes it again.
# Usage: scripts/package.sh [--check] [BUILD_DIR]   (default build/; the .deb is written there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
check=false
if [[ "${1:-}" == --check ]]; then
  check=true
  shift
fi
build="${1:-$root/build}"

say() { printf '\n== %s\n' "$*" >&2; }
fail() {
  echo "package: $*" >&2
  exit 1
}

say "installing what is missing"
"$root/scripts/setup-debian.sh"

say "building (scripts/build.sh $build)"
"$root/scripts/build.sh" "$build" >/dev/null

say "packaging (cpack -G DEB)"
rm -f "$build"/tolvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tolvane_*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack wrote no tolvane_*.deb in $build"
deb="${debs[0]}"
echo "$deb" >&2
dpkg-deb --field "$deb" Package Version Depends >&2
$check || exit 0

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
# Removing the package at the end must not take away an installation that was there before.
if dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q "install ok installed"; then
  fail "tolvane is installed already: remove it first (apt-get remove tolvane), or run without --check"
fi

work="$(mktemp -d)"
sim_pid=""
installed=false
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if $installed; then
    say "removing the package"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tolvane >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "installing it (apt-get install ./$(basename "$deb"))"
# apt takes a path only with a slash in it; it installs what Depends names from the archive.
chmod 755 "$work"
cp "$deb" "$work/"
installed=true
(cd "$work" && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "./$(basename "$deb")" >/dev/null)

say "the installed programs and files"
tolvane=/usr/bin/tolvane
sim=/usr/bin/dovrik-sim
for file in "$tolvane" "$sim" /usr/libexec/tolvane/tolvane-window \
  /usr/share/applications/tolvane.desktop /usr/share/metainfo/org.dovrik.tolvane.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/tolvane.png \
  /usr/share/man/man1/tolvane.1.gz /usr/share/man/man1/tolvane-upload.1.gz \
  /usr/share/man/man1/dovrik-sim.1.gz /usr/share/bash-completion/completions/tolvane \
  /usr/share/zsh/vendor-completions/_tolvane /usr/share/doc/tolvane/README.md \
  /usr/share/doc/tolvane/tolvane-json.schema.json; do
  [[ -e "$file" ]] || fail "the package did not install $file"
done
# Every library the programs link is there: Depends named what they need.
for program in "$tolvane" "$sim" /usr/libexec/tolvane/tolvane-window; do
  if ldd "$program" | grep -q "not found"; then
    ldd "$program" >&2
    fail "$program lacks a library"
  fi
done
version="$("$tolvane" --version)"
echo "$version" >&2
[[ "$version" == "tolvane $(dpkg-deb --field "$deb" Version)" ]] ||
  fail "tolvane --version says '$version', the package is $(dpkg-deb --field "$deb" Version)"

say "an SRAM upload by the installed tolvane to the installed dovrik-sim"
head -c 20000 /dev/urandom >"$work/app.bin"
"$tolvane" image create --target sram "$work/app.bin" -o "$work/sample.img" >/dev/null
# Its first line names the port; everything else it says goes to its log.
mkfifo "$work/sim.out"
"$sim" --dump "$work/device" --log "$work/sim.log" --exit-after-upload >"$work/sim.out" &
sim_pid=$!
exec 3<"$work/sim.out"
port=""
if ! IFS= read -r -t 10 port <&3 || [[ -z "$port" ]]; then
  fail "dovrik-sim did not start"
fi
status=0
"$tolvane" upload --port "$port" "$work/sample.img" >"$work/trace.txt" || status=$?
if ((status != 0)); then
  cat "$work/sim.log" >&2
  fail "the upload failed with exit status $status"
fi
wait "$sim_pid" || fail "dovrik-sim did not end after the upload"
sim_pid=""
# sram.bin starts at 0x20000000, where the application goes.
cmp -s <(head -c 20000 "$work/device/sram.bin") "$work/app.bin" ||
  fail "the emulator's SRAM does not hold the image"
echo "the emulator's SRAM holds the image" >&2

say "done: $deb installs, runs and uploads"
