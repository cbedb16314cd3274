#!/usr/bin/env bash
# Uploads through real kernel serial drivers: boots Debian's own kernel in a QEMU guest (TCG, no
# KVM needed) with two emulated USB-serial adapters (ftdi_sio) and a 16550 UART, each wired to a
# dovrik-sim on this machine, and runs the cases of scripts/real-serial/cases.py there: ports,
# usb: selectors, uploads at several rates, refused rates, unplugging mid-upload and re-plugging,
# an upload that waits for its adapter to be plugged in,
# doctor, the modem lines, and the flashing station over five more adapters plugged in and
# pulled out as it runs (the station's record file on a full disk too). The guest runs this machine's own root read-only (over virtio-9p), so
# it runs the build tree's programs and the host's udev as they are.
#
# Usage: scripts/real-serial.sh [BUILD_DIR]   (default build/; built first when needed)
# The kernel is taken from Debian's archive without installing it and kept, with the initramfs,
# in ${TOLVANE_QEMU_CACHE:-~/.cache/tolvane-qemu}. A failure keeps the run's folder
# (BUILD_DIR/real-serial): the guest's console, the emulators' logs, QEMU's trace, every
# command's output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build}")"
cache="${TOLVANE_QEMU_CACHE:-$HOME/.cache/tolvane-qemu}"

say() { printf '\n== %s\n' "$*" >&2; }
fail() {
  echo "real-serial: $*" >&2
  exit 1
}

say "installing what is missing"
"$root/scripts/setup-debian.sh" qemu

say "building (scripts/build.sh $build)"
"$root/scripts/build.sh" "$build" >/dev/null

# The kernel apt would install now (linux-image-amd64's dependency), or the newest one kept when
# the archive cannot be asked.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1
}

say "the guest's kernel"
mkdir -p "$cache"
package="$(kernel_package)"
if [[ -z "$package" ]]; then
  package="$(find "$cache" -maxdepth 1 -type d -name 'linux-image-*' -printf '%f\n' | sort -V | tail -n 1)"
  [[ -n "$package" ]] || fail "apt offers no linux-image-amd64 and no kernel is kept in $cache"
fi
kdir="$cache/$package"
release="${package#linux-image-}"
if [[ ! -f "$kdir/vmlinux" ]]; then
  rm -rf "$kdir" "$cache/download"
  mkdir -p "$cache/download"
  # Downloaded, not installed: installing would run update-initramfs for minutes.
  (cd "$cache/download" && apt-get download "$package" >/dev/null 2>&1) ||
    fail "apt-get download $package failed"
  mkdir -p "$kdir/tree"
  dpkg-deb -x "$cache"/download/"$package"_*.deb "$kdir/tree"
  rm -rf "$cache/download"
  # The uncompressed kernel boots in 3-5 s under TCG; the compressed one spends about 10 s more
  # unpacking itself. Debian's is xz-compressed: the stream starts at the first xz magic.
  vmlinuz="$kdir/tree/boot/vmlinuz-$release"
  offset="$(LC_ALL=C grep -obUaP -m 1 '\xfd7zXZ\x00' "$vmlinuz" | cut -d: -f1 || true)"
  # xz stops at the end of the stream, so tail's SIGPIPE is no failure: xz's status decides.
  if [[ -n "$offset" ]] &&
    (set +o pipefail; tail -c +$((offset + 1)) "$vmlinuz" | xz -dc --single-stream >"$kdir/vmlinux.part" 2>/dev/null) &&
    [[ "$(head -c 4 "$kdir/vmlinux.part" | od -An -tx1 | tr -d ' ')" == 7f454c46 ]]; then
    mv "$kdir/vmlinux.part" "$kdir/vmlinux"
  else
    # Not unpacked here: the compressed kernel boots as well, only slower.
    rm -f "$kdir/vmlinux.part"
    cp "$vmlinuz" "$kdir/vmlinux"
  fi
  # Every cached kernel but this one is stale.
  find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'linux-image-*' ! -name "$package" -exec rm -rf {} +
fi
echo "$package ($(du -h "$kdir/vmlinux" | cut -f1) kernel)" >&2

# The initramfs: busybox and the modules (with what they depend on, in load order) that give the
# guest its root over virtio-9p, the agent's virtio port, xhci and ftdi_sio. Rebuilt when its
# init or the module list changes.
modules=(virtio_pci 9pnet_virtio 9p virtio_console xhci-pci ftdi_sio)
initrd="$kdir/initramfs.cpio.gz"
stamp="$(cat "$root/scripts/real-serial/initramfs-init" /bin/busybox <(echo "${modules[*]}") | sha256sum | cut -c1-16)"
if [[ ! -f "$initrd" || "$(cat "$kdir/initramfs.stamp" 2>/dev/null)" != "$stamp" ]]; then
  moddir="$kdir/tree/lib/modules/$release"
  [[ -d "$moddir" ]] || fail "no modules in $kdir/tree (remove $kdir to take the kernel again)"
  find "$moddir" -name '*.ko' >"$kdir/modules.list"
  staging="$(mktemp -d)"
  mkdir -p "$staging"/{bin,proc,sys,dev,modules}
  order=()
  declare -A loaded=()
  # A module's file: names use - and _ alike.
  module_file() {
    grep -m1 -E "/$(printf '%s' "$1" | sed 's/[-_]/[-_]/g')\.ko$" "$kdir/modules.list"
  }
  add_module() {
    local name="${1//-/_}" file dep
    [[ -n "${loaded[$name]:-}" ]] && return 0
    file="$(module_file "$1")" || fail "no module $1 in $package"
    loaded[$name]=1
    for dep in $(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | tr ',' ' '); do
      add_module "$dep"
    done
    cp "$file" "$staging/modules/"
    order+=("$(basename "$file")")
  }
  for module in "${modules[@]}"; do
    add_module "$module"
  done
  printf '%s\n' "${order[@]}" >"$staging/modules/order"
  cp /bin/busybox "$staging/bin/busybox"
  for applet in sh mount umount insmod mkdir sed cat echo poweroff switch_root; do
    ln -s busybox "$staging/bin/$applet"
  done
  cp "$root/scripts/real-serial/initramfs-init" "$staging/init"
  (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd"
  rm -rf "$staging"
  echo "$stamp" >"$kdir/initramfs.stamp"
fi

say "the cases in the guest"
run="$build/real-serial"
rm -rf "$run"
mkdir -p "$run"
if /usr/bin/python3 "$root/scripts/real-serial/cases.py" --build "$build" --run "$run" \
  --kernel "$kdir/vmlinux" --initrd "$initrd" --guest "$root/scripts/real-serial/guest.sh"; then
  rm -rf "$run"
else
  status=$?
  echo "real-serial: kept $run (console.log, sim-*.log, qemu-trace.log, cases/)" >&2
  exit "$status"
fi
