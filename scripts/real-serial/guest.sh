#!/bin/bash
# PID 1 of the guest once its root is the host's (read-only, over virtio-9p): gives it the
# writable places a system needs, runs the host's udev (by-id links, device properties), then
# serves the host's commands on the virtio port "agent" until told to stop, and powers off.
# A command line from the host is "ID DIR COMMAND...": COMMAND runs under bash in the background
# with its output in DIR/ID.out and DIR/ID.err, and "ID STATUS" goes back when it has ended.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp LANG=C.UTF-8
off() {
  sync
  echo o >/proc/sysrq-trigger
  # The power-off is carried out by the kernel after this returns; PID 1 waits for it with a
  # builtin (a program from the host's root may no longer start while it goes).
  while :; do read -r -t 10 _ <>/dev/console || true; done
}
trap off EXIT
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
# The guest's /tmp is its own and writable; a build tree under the host's /tmp (a CI clone) is
# put back in its place, read-only like the rest of the host.
mkdir -p /run/host-tmp
mount --bind /tmp /run/host-tmp
mount -t tmpfs tmpfs /tmp
keep="$(sed -n 's/.*real_serial_keep=\([^ ]*\).*/\1/p' /proc/cmdline)"
if [[ "$keep" == /tmp/* ]]; then
  mkdir -p "$keep"
  mount --bind "/run/host-tmp/${keep#/tmp/}" "$keep" || exit 1
fi
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
out="$(sed -n 's/.*real_serial_out=\([^ ]*\).*/\1/p' /proc/cmdline)"
# The run's folder may lie under /tmp, which is the guest's own now.
mkdir -p "$out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none out "$out" || exit 1

/lib/systemd/systemd-udevd --daemon --resolve-names=never 2>"$out/udevd.log"
udevadm trigger --action=add
udevadm settle --timeout=20

port=""
for candidate in /dev/vport*p1; do
  [[ "$(cat "/sys/class/virtio-ports/${candidate#/dev/}/name" 2>/dev/null)" == agent ]] && port="$candidate"
done
[[ -n "$port" ]] || { echo "real-serial guest: no agent port"; exit 1; }
exec 3<>"$port"
echo "ready" >&3
while read -r id dir command <&3; do
  [[ "$id" == stop ]] && break
  (
    status=0
    bash -c "$command" >"$dir/$id.out" 2>"$dir/$id.err" </dev/null || status=$?
    echo "$id $status" >&3
  ) &
done
wait
