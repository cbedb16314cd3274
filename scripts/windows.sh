#!/usr/bin/env bash
# Tolvane for Windows: cross-builds x86_64 and i686 with mingw-w64, then runs the x86_64 build
# under wine64: its unit tests, and the command line against dovrik-sim with each emulator's
# pseudo-terminal mapped as a COM port. Every upload must end as the Linux build's does against
# the same emulator: the same trace byte for byte, exit status, messages and emulator memory.
# The i686 build is compiled only; it cannot run here.
#
# Usage: scripts/windows.sh [WORK_DIR]    (default: build-windows; the Linux tools come from build/)
set -Eeuo pipefail
trap 'status=$?; [[ $- == *e* ]] && echo "windows: line $LINENO failed (status $status): $BASH_COMMAND" >&2' ERR
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:-$root/build-windows}")"
cd "$root"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
jobs="$(nproc)"

stage_name=""
stage_start=$SECONDS
stage() {
  [[ -n "$stage_name" ]] && echo "   windows: $stage_name took $((SECONDS - stage_start)) s"
  stage_name="$1"
  stage_start=$SECONDS
  [[ -n "$stage_name" ]] && echo "== windows: $stage_name"
  return 0
}

stage "packages"
scripts/setup-debian.sh windows

stage "Linux tools: dovrik-sim, the reference tolvane, the icon writer"
host="$root/build"
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=$werror >/dev/null
cmake --build "$host" --target dovrik-sim tolvane tolvane-icon-writer -j"$jobs" >/dev/null
sim="$host/tools/dovrik-sim/dovrik-sim"
linux_tolvane="$host/src/cli/tolvane"

for arch in x86_64 i686; do
  stage "cross-build $arch"
  tests=ON
  [[ "$arch" == "i686" ]] && tests=OFF
  cmake -S "$root" -B "$work/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DTOLVANE_WINDOWS_ARCH=$arch -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=$werror \
    -DTOLVANE_TESTS=$tests -DTOLVANE_HOST_ICON_WRITER="$host/tools/icon-writer/tolvane-icon-writer" \
    >/dev/null
  cmake --build "$work/$arch" -j"$jobs" >/dev/null
  # The programs run alone: nothing but system DLLs imported (no C++ runtime, no winpthread);
  # the window adds the system's window, drawing, common-control and dialog DLLs.
  for exe in tolvane tolvane-window; do
    imports="$("$arch-w64-mingw32-objdump" -p "$work/$arch/src/cli/$exe.exe" | sed -n 's/^\tDLL Name: //p')"
    system='kernel32|advapi32|msvcrt|setupapi|shell32|api-ms-win-[a-z0-9-]+'
    [[ "$exe" == tolvane-window ]] && system+='|user32|gdi32|comctl32|comdlg32'
    if grep -viE "^($system)\.dll$" <<<"$imports"; then
      echo "windows: $exe.exe ($arch) needs the DLLs above besides the system's" >&2
      exit 1
    fi
  done
done
tolvane="$work/x86_64/src/cli/tolvane.exe"

stage "wine server and the emulators' ports"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"
run="$work/run"
rm -rf "$run"
mkdir -p "$WINEPREFIX" "$run"
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
# Wine's windows (the native window's tests and the smoke test) need an X display: a virtual one
# of our own, set before the wine server starts so that wine's desktop process takes it too.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$run/display" </dev/null >"$run/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  [[ -s "$run/display" ]] && break
  sleep 0.1
done
[[ -s "$run/display" ]] || { echo "windows: Xvfb did not start" >&2; cat "$run/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$run/display")"
# Started first and with no inherited descriptors: a server that a test's wine64 starts would
# hold ctest's pipes open (ctest then hangs) and write thousands of lines into standard error.
# A server left from an earlier run of this prefix goes first: -p refuses to start beside it.
start_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine64 wineboot -u </dev/null >"$run/wineboot.log" 2>&1
}
# A prefix that wine fails to set up (seen under heavy load: wineboot exits 53, kernel32.dll
# not loaded) stays broken for every later start: it is made anew, once. The prefix is this
# script's own, under the work folder.
if ! start_wine; then
  echo "windows: wineboot failed (status $?), making the wine prefix anew" >&2
  cat "$run/wineboot.log" >&2
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  start_wine || { echo "windows: wineboot failed again:" >&2; cat "$run/wineboot.log" >&2; exit 1; }
fi

# start_port NAME COMMAND...: runs a program that prints its pseudo-terminal first, and sets
# port_NAME to that terminal's path.
start_port() {
  local name="$1"
  shift
  "$@" >"$run/$name.out" 2>"$run/$name.err" </dev/null &
  pids+=($!)
  for _ in $(seq 200); do
    [[ -s "$run/$name.out" ]] && break
    sleep 0.1
  done
  local pts
  pts="$(head -1 "$run/$name.out")"
  [[ "$pts" == /dev/pts/* ]] || { echo "windows: $name did not start" >&2; cat "$run/$name.err" >&2; exit 1; }
  printf -v "port_$name" '%s' "$pts"
}
# Each build uploads to an emulator of its own: the Windows one on a COM port, the Linux one on
# its terminal (a line the Linux build leaves at a termios2 rate is one wine cannot read back).
# The refusal, the silence and the garbage come at the first exchange of each of the two
# uploads made to them (the text and the JSON run): the exchange count is never reset.
for emulator in sram qspi hangup slow nak silent garbage; do
  for build in windows linux; do
    mkdir -p "$run/$emulator-$build"
    options=(--dump "$run/$emulator-$build" --log "$run/$emulator-$build/log")
    # The line goes away at the second answer.
    [[ "$emulator" == hangup ]] && options+=(--fault 1:hangup)
    [[ "$emulator" =~ ^(nak|silent|garbage)$ ]] && options+=(--fault "0:$emulator" --fault "1:$emulator")
    # An upload that lasts long enough to be stopped half way.
    [[ "$emulator" == slow ]] && options+=(--pace 19200)
    start_port "${emulator}_$build" "$sim" "${options[@]}"
  done
done
start_port echo python3 "$root/tests/windows/echo_port.py"
# The window smoke test's own.
mkdir -p "$run/window-windows"
start_port window "$sim" --dump "$run/window-windows" --log "$run/window-windows/log"
# The installed tolvane.exe's: a fresh device, whose answers count their exchanges from 0 as the
# first upload's did.
mkdir -p "$run/installed-windows"
start_port installed "$sim" --dump "$run/installed-windows" --log "$run/installed-windows/log"

# Wine reads the port map when its server starts: map, then restart the server.
declare -A com=([sram_windows]=COM5 [qspi_windows]=COM6 [hangup_windows]=COM7 [echo]=COM8
                 [slow_windows]=COM9 [window]=COM4 [nak_windows]=COM10 [silent_windows]=COM11
                 [garbage_windows]=COM12 [installed]=COM13)
for name in "${!com[@]}"; do
  pts_var="port_$name"
  wine64 reg add 'HKLM\Software\Wine\Ports' /v "${com[$name]}" /d "${!pts_var}" /f \
    </dev/null >/dev/null 2>&1
done
# Wine draws every control with its theme, manifest or not, where Windows gives visual styles
# only to a program that asks for common controls 6 (these do not): with wine's theme off the
# controls look as Windows draws them for these programs, the bar in the colours it is given.
wine64 reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive \
  /d 0 /f </dev/null >/dev/null 2>&1
# The dialogs at the DPI Windows has by default, whatever an earlier run of this prefix left.
wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f </dev/null >/dev/null 2>&1
# This wine takes its fonts from fontconfig and the prefix's own Fonts folder, not from
# fonts-wine's folder: without Tahoma there, "MS Shell Dlg" (Tahoma) and every other dialog face
# fall to DejaVu Sans, whose labels overflow the templates' controls.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
start_wine || { echo "windows: wineboot failed:" >&2; cat "$run/wineboot.log" >&2; exit 1; }

stage "unit tests under wine64"
failures=0
# A failure is counted, and the command line is still tried. The window's tests open real
# windows: wine draws them on the script's virtual display (DISPLAY, set above). A test whose
# process wine failed to start (seen under load: a failure in 0.01 s without a line of output)
# gets a second run.
# The window's screen test leaves its screenshot in the run folder.
(cd "$work/x86_64" && TOLVANE_TEST_ECHO_PORT=${com[echo]} TOLVANE_TEST_DPI=96 \
  TOLVANE_TEST_ARTIFACTS="Z:${run//\//\\}" ctest --output-on-failure -j"$jobs" \
  --repeat until-pass:2) ||
  failures=$((failures + 1))

stage "command line under wine64 against dovrik-sim"
check() { # check WHAT COMMAND...: runs a test command, counts a failure
  local what="$1"
  shift
  if "$@"; then
    echo "   ok: $what"
  else
    echo "   FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
# run_both NAME LINUX_PORT WINDOWS_PORT ARGS...: the same command by both builds, in the same
# folder, at the same time (each to an emulator of its own: a silent device costs its 3 s once);
# keeps NAME.{linux,windows}.{out,err,status}.
run_both() {
  local name="$1" linux_port="$2" windows_port="$3"
  shift 3
  set +e
  ( "$linux_tolvane" upload --port "$linux_port" "$@" >"$name.linux.out" 2>"$name.linux.err"
    echo $? >"$name.linux.status" ) &
  local linux_run=$!
  wine64 "$tolvane" upload --port "$windows_port" "$@" >"$name.windows.out" 2>"$name.windows.err"
  echo $? >"$name.windows.status"
  wait "$linux_run"
  set -e
}
# The JSON result's exit code and reason ("refused", "timeout", ...), one line.
json_reason() {
  python3 -c 'import json,sys
for line in sys.stdin:
    event = json.loads(line)
    if event.get("event") == "result":
        print(event["exit_code"], event["reason"])' <"$1"
}
# failed_alike NAME: the failure told the same way by both builds, in text (messages, exit
# status 1, the board's answer and the advice, the trace) and in JSON (NAME-json: the reason).
failed_alike() {
  ended "$1" 1 && ! grep -q 'port went away' "$1.windows.err" &&
    [[ -n "$(json_reason "$1-json.linux.out")" ]] &&
    [[ "$(json_reason "$1-json.linux.out")" == "$(json_reason "$1-json.windows.out")" ]]
}
# ended NAME STATUS: the Windows run gave what the Linux run gave, and ended with STATUS.
# The messages are compared without the progress lines (their figures are wherever the upload
# stood when the meter looked), with the summary's clock figures masked (time, rate and share of
# the line rate differ from run to run, and wine is slower) and with the folder in Linux words
# (wine names it Z:\...). Everything else, byte counts and ranges included, must be equal.
ended() {
  cmp -s "$1.linux.out" "$1.windows.out" &&
    cmp -s <(messages "$1.linux.err") <(messages "$1.windows.err") &&
    cmp -s "$1.linux.status" "$1.windows.status" && [[ "$(cat "$1.windows.status")" == "$2" ]]
}
messages() {
  local windows_run="Z:${run//\//\\}"
  grep -vE '^tolvane: [0-9]+ % \(' "$1" | mask_clock_figures | while IFS= read -r line; do
    printf '%s\n' "${line//"$windows_run"/$run}"
  done
}
mask_clock_figures() {
  sed -E 's/ in [0-9.,]+ s, [0-9.,]+ (B|KiB|MiB)\/s, [0-9.,]+ % of line rate/ in # s, # KiB\/s, # % of line rate/'
}
same_images() {
  cmp -s "linux/$sram_image" "windows/$sram_image" && cmp -s "linux/$qspi_image" "windows/$qspi_image" &&
    cmp -s linux/create.out windows/create.out
}
kept_without_force() {
  ! wine64 "$tolvane" image create --target sram app.bin -o "windows/$sram_image" 2>/dev/null &&
    cmp -s "linux/$sram_image" "windows/$sram_image"
}
# The emulator's SRAM from its start: the image's payload after the 14-byte header; and the
# same memory as the Linux build left.
sram_holds_payload() {
  cmp -s -n 20019 sram-windows/sram.bin <(tail -c +15 "$sram_image") &&
    cmp -s sram-windows/sram.bin sram-linux/sram.bin
}
same_flash() {
  cmp -s qspi-windows/qspi.bin qspi-linux/qspi.bin
}
said_no_such_port() {
  [[ "$(cat noport.status)" == 3 ]] && grep -q 'cannot open .*COM219: no such port' noport.err
}
waited_for_no_port() {
  [[ "$(cat waitport.status)" == 3 ]] && grep -qx 'tolvane: waiting up to 1 s for COM219 to appear' waitport.err &&
    grep -qx 'tolvane: COM219 did not appear within 1 s; nothing was opened' waitport.err
}
# Only what Windows tells: no driver line and no access verdict (Windows has no device node to
# judge), and null for both in JSON.
lists_mapped_ports() {
  grep -qx COM5 ports.out && grep -qx COM6 ports.out && grep -qx COM8 ports.out &&
    ! grep -qE '^  (driver|access) ' ports.out &&
    python3 -c 'import json,sys
ports = json.load(open("ports.json"))["ports"]
sys.exit(not ports or any(p["driver"] is not None or p["access"]["read_write"] is not None or
                          p["access"]["problem"] is not None for p in ports))'
}
says_no_window_beside() {
  [[ "$(cat window.status)" == 64 ]] && grep -q 'tolvane-window.exe is not beside tolvane.exe' window.err &&
    grep -q 'tolvane upload' window.err
}
# Linux-only parts (README, Windows): the doctor, and several uploads at once.
no_doctor() {
  [[ "$(cat doctor.status)" == 64 ]] && grep -q "unknown command 'doctor'" doctor.err
}
refuses_two_ports() {
  [[ "$(cat twoports.status)" == 64 ]] && grep -q -- '--port' twoports.err && [[ ! -s twoports.out ]]
}

cd "$run"
# Images whose bytes a text-mode read would change (0x1A, CR, LF), under names outside every
# single-byte code page.
python3 - <<'EOF'
import random
random.seed(13)
def blob(n):
    return bytes(random.choice([0x1A, 0x0D, 0x0A, random.randrange(256)]) for _ in range(n))
open("app.bin", "wb").write(blob(20019))
open("pka.bin", "wb").write(blob(8192))
open("header.bin", "wb").write(blob(8192))
EOF
sram_image="fïrmwäre ✓ SRAM.img"
qspi_image="flash Ω ✓.img"
for build in linux windows; do
  mkdir -p "$build"
  if [[ "$build" == linux ]]; then make=("$linux_tolvane"); else make=(wine64 "$tolvane"); fi
  (cd "$build" &&
    "${make[@]}" image create --target sram ../app.bin -o "$sram_image" >create.out 2>&1 &&
    "${make[@]}" image create --target qspi --pka ../pka.bin --header ../header.bin ../app.bin \
      -o "$qspi_image" >>create.out 2>&1 &&
    "${make[@]}" info "$sram_image" >info.out 2>&1 && "${make[@]}" info "$qspi_image" >>info.out 2>&1)
done
check "image create: the same files and report" same_images
check "info: the same report" cmp -s linux/info.out windows/info.out
check "image create: an existing file is kept without --force" kept_without_force
cp "linux/$sram_image" "linux/$qspi_image" .

run_both sram "$port_sram_linux" "${com[sram_windows]}" --target sram "$sram_image"
check "SRAM upload: same trace, messages and exit status 0" ended sram 0
check "SRAM upload: the emulator holds the image's payload" sram_holds_payload
run_both qspi "$port_qspi_linux" "${com[qspi_windows]}" --target qspi "$qspi_image"
check "QSPI upload with PKA block: same trace, messages and exit status 0" ended qspi 0
check "QSPI upload with PKA block: the same flash as from Linux" same_flash
run_both hangup "$port_hangup_linux" "${com[hangup_windows]}" --target sram "$sram_image"
check "line hung up mid-upload: same trace, messages and exit status 1" ended hangup 1
run_both missing "$port_sram_linux" "${com[sram_windows]}" --target sram "no such ✓.img"
check "missing image: same trace, messages and exit status 2" ended missing 2
# A device that refuses, stays silent (the Timeout box) or answers garbage: the answer and the
# advice as on Linux, never an unplugged port; the same JSON reason.
for fault in nak silent garbage; do
  linux_port="port_${fault}_linux"
  run_both "$fault" "${!linux_port}" "${com[${fault}_windows]}" --target sram "$sram_image"
  run_both "$fault-json" "${!linux_port}" "${com[${fault}_windows]}" --json --target sram \
    "$sram_image"
done
check "refused at the first exchange: same answer, advice, JSON reason and exit status 1" \
  failed_alike nak
check "silent device: same Timeout box, messages, JSON reason and exit status 1" failed_alike silent
check "garbage for an answer: same bytes told, JSON reason and exit status 1" failed_alike garbage

# interrupted NAME COMMAND...: runs an upload, sends it SIGINT once its data is on the way (wine
# hands a SIGINT to the program as the console's Ctrl-C), keeps NAME.{out,err,status}.
interrupted() {
  local name="$1"
  shift
  "$@" >"$name.out" 2>"$name.err" &
  local pid=$!
  for _ in $(seq 600); do
    grep -qs 'data split' "$name.out" && break
    sleep 0.1
  done
  local signalled
  signalled=$(date +%s%N)
  kill -INT "$pid"
  wait "$pid"
  echo $? >"$name.status"
  echo $((($(date +%s%N) - signalled) / 1000000)) >"$name.ms"
}
# Both builds end a stopped upload alike: exit status 130 and the stop line (its byte count is
# wherever the upload stood), no Timeout box, and sooner than the line carries one 4096-byte
# piece at 19200 baud (2133 ms): the stop ends the write under way.
stopped_alike() {
  local build stop='^tolvane: stopped by SIGINT during the upload, after sending [0-9,]+ bytes'
  for build in linux windows; do
    echo "   ($build stopped $(cat "ctrlc.$build.ms") ms after the signal)"
    [[ "$(cat "ctrlc.$build.status")" == 130 ]] && grep -qE "$stop" "ctrlc.$build.err" &&
      ! grep -q '^Timeout' "ctrlc.$build.err" && (($(cat "ctrlc.$build.ms") < 2133)) || return 1
  done
}
set +e
interrupted ctrlc.linux "$linux_tolvane" upload --port "$port_slow_linux" --baud 19200 "$sram_image"
interrupted ctrlc.windows wine64 "$tolvane" upload --port "${com[slow_windows]}" --baud 19200 \
  "$sram_image"
wine64 "$tolvane" upload --port COM219 "$sram_image" >noport.out 2>noport.err
echo $? >noport.status
wine64 "$tolvane" upload --port COM219 --wait=1 "$sram_image" >waitport.out 2>waitport.err
echo $? >waitport.status
wine64 "$tolvane" ports >ports.out 2>ports.err
wine64 "$tolvane" ports --json >ports.json 2>>ports.err
# Without arguments tolvane.exe starts the window program beside it (the smoke test below); a
# copy without one says so.
mkdir -p alone
cp "$tolvane" alone/
wine64 alone/tolvane.exe >window.out 2>window.err
echo $? >window.status
wine64 "$tolvane" doctor >doctor.out 2>doctor.err
echo $? >doctor.status
wine64 "$tolvane" upload --port COM5 --port COM6 "$sram_image" >twoports.out 2>twoports.err
echo $? >twoports.status
set -e
check "Ctrl-C mid-upload: a cooperative stop, exit status 130 and the stop line as on Linux" \
  stopped_alike
check "absent port: exit status 3, said in Windows words" said_no_such_port
check "absent port with --wait=1: looked for through the port list, then exit status 3" waited_for_no_port
check "ports: the mapped ports, from the registry's device map, only what Windows tells" \
  lists_mapped_ports
check "no arguments, no window program beside: exit status 64, points to tolvane upload" \
  says_no_window_beside
check "doctor: not built for Windows, a usage error" no_doctor
check "several --port values: a usage error, nothing sent" refuses_two_ports

stage "installer and portable zip (CPack: NSIS and ZIP)"
# Built from the x86_64 tree, installed silently as a user's script would, used, and taken away
# again: nothing of it may be left, neither files nor the Start-menu entry nor the uninstall key.
(cd "$work/x86_64" && cpack >"$run/cpack.log" 2>&1) ||
  { echo "windows: cpack failed:" >&2; cat "$run/cpack.log" >&2; exit 1; }
installer="$(ls "$work/x86_64"/Tolvane-*-win64.exe)"
portable="$(ls "$work/x86_64"/Tolvane-*-win64.zip)"
# Where the installer puts it by default, as a user who clicks through it gets it.
install_dir='C:\Program Files\Tolvane'
unix_install_dir="$WINEPREFIX/drive_c/Program Files/Tolvane"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
start_menu_entry() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Tolvane*.lnk' | grep -q .; }
# The portable folder: both programs, stripped (a debug build's are ten times larger), and the
# README.
portable_holds_the_programs() {
  python3 - "$portable" <<'EOF_ZIP'
import sys, zipfile
sizes = {i.filename.split("/", 1)[1]: i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()}
programs = ("bin/tolvane.exe", "bin/tolvane-window.exe")
sys.exit(not ("README.md" in sizes and all(0 < sizes.get(p, 0) < 8 << 20 for p in programs)))
EOF_ZIP
}
installed_and_works() {
  wine64 "$installer" /S </dev/null >install.out 2>&1 &&
    [[ -f "$unix_install_dir/bin/tolvane.exe" && -f "$unix_install_dir/bin/tolvane-window.exe" ]] &&
    [[ -f "$unix_install_dir/README.md" ]] && start_menu_entry &&
    wine64 reg query "$uninstall_key" >/dev/null 2>&1 &&
    [[ "$(wine64 "$install_dir\\bin\\tolvane.exe" --version)" == "$("$linux_tolvane" --version)" ]] &&
    wine64 "$install_dir\\bin\\tolvane.exe" upload --port "${com[installed]}" --target sram \
      "$sram_image" >installed.out 2>installed.err && cmp -s installed.out sram.linux.out
}
# The uninstaller hands over to a copy of itself and returns at once: its work is waited for.
uninstalled_without_a_trace() {
  wine64 "$unix_install_dir/Uninstall.exe" /S </dev/null >uninstall.out 2>&1 || return 1
  for _ in $(seq 100); do
    [[ -e "$unix_install_dir" ]] || break
    sleep 0.1
  done
  [[ ! -e "$unix_install_dir" ]] && ! start_menu_entry &&
    ! wine64 reg query "$uninstall_key" >/dev/null 2>&1
}
check "portable zip: both programs stripped, and the README" portable_holds_the_programs
check "installer (/S): programs, README, Start-menu entry; the installed tolvane.exe uploads" \
  installed_and_works
check "uninstaller (/S): no file, no Start-menu entry, no uninstall key left" \
  uninstalled_without_a_trace

stage "window smoke test under wine64 and Xvfb"
# The window (tolvane.exe without arguments) driven as a user would, with X input into wine's window (xdotool): pick the
# port, connect, type the image's path, upload to SRAM, answer the success box, close. Each step
# waits on what it needs with a generous limit (2 busy cores); a failure shows the screen.
main_title='^ Dovrik Firmware Updater$'
# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; says WHAT did not come.
wait_until() {
  local limit="$1" what="$2"
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then
      echo "   window: $what did not come within $limit s" >&2
      return 1
    fi
    sleep 0.2
  done
}
# Wine keeps a closed window's X window, unmapped: only mapped ones count.
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_gone() { ! window_shown "$1"; }
connected() { grep -q 'host event=open' window-windows/log; }
window_holds_payload() {
  [[ -f window-windows/sram.bin ]] && cmp -s -n 20019 window-windows/sram.bin <(tail -c +15 "$sram_image")
}
window_exited() { ! kill -0 "$window_pid" 2>/dev/null; }
# What was on the screen and what the program said, for a failed run.
show_window_state() {
  xwd -root -silent | convert xwd:- "$run/window-smoke.png" || true
  echo "   window: the screen is in $run/window-smoke.png; its windows:" >&2
  xdotool search --onlyvisible --name . 2>/dev/null | while read -r id; do
    echo "     $id '$(xdotool getwindowname "$id" 2>/dev/null)'" >&2
  done
  echo "   window: its standard error (the trace is in $run/window-smoke.out):" >&2
  sed 's/^/     /' window-smoke.err >&2
  echo "   window: the trace's last lines:" >&2
  tail -n 3 window-smoke.out | sed 's/^/     /' >&2
}
# The port's place in the window's list: tolvane ports lists them in the list's order, each
# name on a line of its own followed by indented details.
port_index="$(awk -v port="${com[window]}" '/^[^ ]/ { if ($0 == port) { print n; exit } n++ }' ports.out)"
# The path is typed, so it is kept to characters on the keyboard map: xdotool types any other
# by remapping a key for the moment, and under load wine may take such a key after the map is
# restored (a run on a loaded machine showed an "Error" box where the success box should come).
# UTF-8 paths through the window's dialogs are the unit tests' part.
cp "$sram_image" smoke.img
windows_image="Z:${run//\//\\}\\smoke.img"
smoke_test() {
  [[ -n "$port_index" ]] || { echo "   window: ${com[window]} is not in the port list" >&2; return 1; }
  # As a user starts it: tolvane.exe without arguments, which runs tolvane-window.exe and hands
  # it its standard output.
  wine64 "$tolvane" >window-smoke.out 2>window-smoke.err </dev/null &
  window_pid=$!
  wait_until 120 "the main window" window_shown "$main_title" || return 1
  # Without a window manager a window has the keyboard once clicked: a click on the dialog's
  # empty bottom strip, below the progress bar.
  local id
  id="$(xdotool search --onlyvisible --name "$main_title" | head -1)"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT - 6)) click 1
  # The port list has the focus and its first port chosen. Tab goes on to Connect, "...", the
  # image field, Scan and Upload (Scan is disabled once connected); SRAM is checked. The path is
  # typed first, while the image field is on the way to Connect.
  for ((i = 0; i < port_index; ++i)); do
    xdotool key Down
  done
  xdotool key Tab Tab Tab
  xdotool type --delay 20 "$windows_image"
  xdotool key shift+Tab shift+Tab space
  wait_until 60 "the connection to ${com[window]}" connected || return 1
  # Connected and idle for a while first, as a user is: the line stays quiet meanwhile (under
  # wine a quiet line once read as a hang-up, and the upload then timed out).
  sleep 3
  xdotool key Tab Tab Tab space
  wait_until 180 "the success box" window_shown '^Info$' || return 1
  wait_until 30 "the image in the emulator's SRAM" window_holds_payload || return 1
  if ! cmp window-smoke.out sram.linux.out; then
    echo "   window: its trace differs from the Linux build's (sram.linux.out)" >&2
    return 1
  fi
  xdotool key Return
  wait_until 30 "the box's closing" window_gone '^Info$' || return 1
  xdotool key Escape
  wait_until 60 "the program's exit" window_exited || return 1
  wait "$window_pid"
}
if smoke_test; then
  echo "   ok: window: connected, uploaded to SRAM with the Linux build's trace, closed with status 0"
else
  status=$?
  echo "   FAILED: window smoke test (status $status)" >&2
  show_window_state
  kill "$window_pid" 2>/dev/null || true
  failures=$((failures + 1))
fi
cd "$root"

stage "the main dialog at 144 DPI under wine64"
# The same screen test with the prefix at 144 DPI (wine reads LogPixels when its server starts):
# the dialog's size and its controls follow the font's dialog units there too. Last, so that
# nothing after it needs 96 DPI back.
wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f </dev/null >/dev/null 2>&1
start_wine || { echo "windows: wineboot failed:" >&2; cat "$run/wineboot.log" >&2; exit 1; }
(cd "$work/x86_64" && TOLVANE_TEST_DPI=144 TOLVANE_TEST_ARTIFACTS="Z:${run//\//\\}" \
  ctest --output-on-failure -R '^Win32WindowTest\.EveryControlIsWholeAndEveryTextReadableOnTheScreen$' \
  --no-tests=error --repeat until-pass:2) ||
  failures=$((failures + 1))

stage ""
if ((failures != 0)); then
  echo "windows: $failures check(s) failed (the unit tests count as one); files in $run" >&2
  exit 1
fi
echo "windows: all checks passed in $SECONDS s"
