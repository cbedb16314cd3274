#!/usr/bin/env bash
# The main job: installs what is missing, builds, and uploads a sample QSPI image with a PKA block
# to dovrik-sim, the device emulator, through `tolvane upload`, then checks the emulator's flash.
# Ends with status 0 when the upload succeeded and the flash holds the image.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

say() { printf '\n== %s\n' "$*" >&2; }

say "installing what is missing"
"$root/scripts/setup-debian.sh"

say "building (scripts/build.sh $build)"
"$root/scripts/build.sh" "$build" >/dev/null
tolvane="$build/src/cli/tolvane"
sim="$build/tools/dovrik-sim/dovrik-sim"

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "a sample QSPI image: PKA block, header block and a 40000-byte application"
head -c 8192 /dev/urandom >"$work/pka.bin"
head -c 8192 /dev/urandom >"$work/header.bin"
head -c 40000 /dev/urandom >"$work/app.bin"
"$tolvane" image create --target qspi --pka "$work/pka.bin" --header "$work/header.bin" \
  "$work/app.bin" -o "$work/sample.img"
"$tolvane" info "$work/sample.img"

say "starting dovrik-sim on a pseudo-terminal, paced like a line at 230400 baud"
# Its first line names the port; everything else it says goes to its log.
mkfifo "$work/sim.out"
"$sim" --pace 230400 --dump "$work/device" --log "$work/sim.log" --exit-after-upload \
  >"$work/sim.out" &
sim_pid=$!
exec 3<"$work/sim.out"
port=""
if ! IFS= read -r -t 10 port <&3 || [[ -z "$port" ]]; then
  echo "demo: dovrik-sim did not start" >&2
  exit 1
fi
echo "port: $port" >&2

say "tolvane upload --port $port --target qspi sample.img"
# The trace goes to standard output; the progress bar and the message boxes to standard error.
status=0
"$tolvane" upload --port "$port" --target qspi "$work/sample.img" || status=$?
if ((status != 0)); then
  echo "demo: the upload failed with exit status $status; the emulator's log:" >&2
  cat "$work/sim.log" >&2
  exit 1
fi

# The emulator ends by itself once the final packet has closed the upload, and writes its
# memory into the dump folder. Its standard output closes when it ends: a read that times out
# means it never saw the end.
sim_status=0
if IFS= read -r -t 10 -u 3 _; then
  sim_status=1 # it printed more than its port: not expected
elif (($? > 128)); then
  sim_status=1 # still running after 10 s
fi
if ((sim_status == 0)); then
  wait "$sim_pid" || sim_status=$?
  sim_pid=""
fi
if ((sim_status != 0)) || ! grep -q '^upload done target=qspi' "$work/sim.log"; then
  echo "demo: the emulator did not see the upload end; its log:" >&2
  cat "$work/sim.log" >&2
  exit 1
fi

say "checking the emulator's flash against the image"
# qspi.bin starts at 0x30010000: PKA block there, header block at 0x30020000, app at 0x30022000.
flash="$work/device/qspi.bin"
check() { # name, file, offset into the flash
  if cmp -s <(tail -c +$(($3 + 1)) "$flash" | head -c "$(stat -c %s "$2")") "$2"; then
    printf '  %-12s at 0x%08x: matches\n' "$1" $((0x30010000 + $3)) >&2
  else
    printf '  %-12s at 0x%08x: DIFFERS\n' "$1" $((0x30010000 + $3)) >&2
    return 1
  fi
}
check "PKA block" "$work/pka.bin" 0
check "header" "$work/header.bin" $((0x10000))
check "application" "$work/app.bin" $((0x12000))
grep -E '^(upload|exit)' "$work/sim.log" | sed 's/^/  dovrik-sim: /' >&2

say "done: the image is in the emulator's flash"
