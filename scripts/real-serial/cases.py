#!/usr/bin/python3
"""The cases of scripts/real-serial.sh: boots the guest, wires its adapters and its UART to
dovrik-sim on this machine, runs tolvane in the guest and checks, for each case, the exit status,
the messages, what reached the emulator and what its memory holds afterwards.

The guest's USB-serial adapters (QEMU's usb-serial, driven by ftdi_sio) and its second 16550
(ttyS1) each lead to one emulator's pseudo-terminal; five more adapters, out at the start, are
plugged in and pulled out under the flashing station (`tolvane station`). The adapters are plugged and unplugged
through QEMU's monitor; QEMU's trace shows the baud rates and the modem lines the drivers set.
"""
import argparse
import hashlib
import json
import os
import re
import socket
import subprocess
import sys
import time
from pathlib import Path

VENDOR_PRODUCT = "0403:6001"
BY_ID = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_{serial}-if00-port0"
WENT_AWAY = "tolvane: the port went away during the upload (unplugged?)"
MAY_WAIT = ("tolvane: the board may still be waiting for the rest of the image: "
            "reset it before the next upload")
SUCCESS_BOX = "Info: Firmware upload success !"


class Failure(Exception):
    pass


# The whole run's end: the stage must fit in 4 minutes, so no wait outlasts it.
RUN_SECONDS = 180
RUN_END = time.monotonic() + RUN_SECONDS


def deadline_after(seconds):
    return min(time.monotonic() + seconds, RUN_END)


class LineSocket:
    """A unix socket that QEMU serves, read line by line (or up to a marker)."""

    def __init__(self, path, timeout):
        end = deadline_after(timeout)
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(str(path))
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > end:
                    raise Failure(f"cannot connect to {path}")
                time.sleep(0.05)
        self.buffer = b""

    def read_until(self, marker, timeout):
        end = deadline_after(timeout)
        while marker not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure(f"no {marker!r} within {timeout} s (got {self.buffer[-400:]!r})")
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise Failure(f"the connection closed before {marker!r}")
            self.buffer += chunk
        text, _, self.buffer = self.buffer.partition(marker)
        return text.decode(errors="replace")

    def send(self, text):
        self.sock.sendall(text.encode())


class Monitor:
    """QEMU's human monitor. Every command waits for the prompt before and after it: a client
    that sends and closes loses commands."""

    PROMPT = b"(qemu) "

    def __init__(self, path):
        self.line = LineSocket(path, 30)
        self.line.read_until(self.PROMPT, 30)

    def command(self, text, timeout=20):
        self.line.send(text + "\n")
        answer = self.line.read_until(self.PROMPT, timeout)
        # The monitor echoes the command with terminal escapes; what follows its line is the answer.
        return answer.split("\n", 1)[1].strip() if "\n" in answer else ""


class Agent:
    """guest.sh's command loop on the virtio port: every command runs in the background in the
    guest, its output lands in the run's folder, its status comes back as a line."""

    def __init__(self, path, folder, timeout):
        self.line = LineSocket(path, 30)
        self.folder = folder
        self.count = 0
        self.ended = {}
        self.line.read_until(b"ready\n", timeout)

    def start(self, command):
        self.count += 1
        name = f"c{self.count:03d}"
        (self.folder / f"{name}.cmd").write_text(command + "\n")
        self.line.send(f"{name} {self.folder} {command}\n")
        return name

    def wait(self, name, timeout=60):
        end = deadline_after(timeout)
        while name not in self.ended:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure(f"the guest's command {name} did not end within {timeout} s")
            done, status = self.line.read_until(b"\n", left).split()
            self.ended[done] = int(status)
        out = (self.folder / f"{name}.out").read_text(errors="replace")
        err = (self.folder / f"{name}.err").read_text(errors="replace")
        return Result(self.ended.pop(name), out, err)

    def run(self, command, timeout=60):
        return self.wait(self.start(command), timeout)

    def stop(self):
        self.line.send("stop\n")


class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def __str__(self):
        return f"exit {self.status}\n--- stdout\n{self.out[-3000:]}--- stderr\n{self.err[-3000:]}"


class Sim:
    """One dovrik-sim: a board behind one of the guest's ports."""

    def __init__(self, program, folder, name, extra=()):
        self.name = name
        self.link = folder / f"sim-{name}.pty"
        self.dump = folder / f"sim-{name}-memory"
        self.log = folder / f"sim-{name}.log"
        self.dump.mkdir()
        self.process = subprocess.Popen(
            [program, "--link", str(self.link), "--dump", str(self.dump), "--log", str(self.log),
             *extra], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = deadline_after(10)
        while not self.link.exists():
            if time.monotonic() > end or self.process.poll() is not None:
                raise Failure(f"dovrik-sim {name} did not start")
            time.sleep(0.02)

    def lines(self):
        return self.log.read_text(errors="replace").splitlines()

    def mark(self):
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def wait_for(self, pattern, mark, timeout):
        end = deadline_after(timeout)
        while True:
            for line in self.since(mark):
                if re.search(pattern, line):
                    return line
            if time.monotonic() > end:
                raise Failure(f"sim {self.name}: no '{pattern}' within {timeout} s")
            time.sleep(0.02)

    def memory(self, target):
        return (self.dump / ("sram.bin" if target == "sram" else "qspi.bin")).read_bytes()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Images:
    """Images with fresh random payloads, so that a memory that matches was written by the case
    that checks it."""

    def __init__(self, tolvane, folder):
        self.tolvane, self.folder, self.count = tolvane, folder, 0

    def make(self, target, app_bytes):
        self.count += 1
        base = self.folder / f"image{self.count:02d}"
        parts = {"app": os.urandom(app_bytes)}
        command = [self.tolvane, "image", "create", "--target", target]
        if target == "qspi":
            parts["pka"], parts["header"] = os.urandom(8192), os.urandom(8192)
            for name in ("pka", "header"):
                Path(f"{base}.{name}").write_bytes(parts[name])
                command += [f"--{name}", f"{base}.{name}"]
        Path(f"{base}.app").write_bytes(parts["app"])
        subprocess.run([*command, f"{base}.app", "-o", f"{base}.img"], check=True,
                       stdout=subprocess.DEVNULL)
        parts["path"], parts["target"] = f"{base}.img", target
        return parts


def memory_holds(sim, image):
    """Whether the emulator's memory holds the image where the board keeps it."""
    memory = sim.memory(image["target"])
    if image["target"] == "sram":
        return memory[:len(image["app"])] == image["app"]
    # qspi.bin starts at 0x30010000: PKA there, header at 0x30020000, app at 0x30022000.
    return (memory[:8192] == image["pka"] and memory[0x10000:0x12000] == image["header"]
            and memory[0x12000:0x12000 + len(image["app"])] == image["app"])


def received(lines):
    """The emulator's events that mean bytes came from the host."""
    return [line for line in lines
            if line.split(" ", 1)[0] in ("update", "data", "junk", "bad-packet", "partial-packet",
                                         "reject")]


class Trace:
    """QEMU's trace file: the drivers' requests to the emulated adapters and UART."""

    def __init__(self, path):
        self.path = path

    def mark(self):
        return self.path.stat().st_size if self.path.exists() else 0

    def since(self, mark):
        with self.path.open("rb") as trace:
            trace.seek(mark)
            return trace.read().decode(errors="replace").splitlines()


class Run:
    def __init__(self, args):
        self.args = args
        self.folder = Path(args.run)
        self.cases_folder = self.folder / "cases"
        self.cases_folder.mkdir()
        self.tolvane = str(Path(args.build) / "src/cli/tolvane")
        sim = str(Path(args.build) / "tools/dovrik-sim/dovrik-sim")
        # a: the first adapter, unpaced (the rates are the driver's to refuse or pass on);
        # b: the second, paced, so that an upload lasts long enough to be unplugged in the middle
        # (--idle-reset: the chardev stays open across an unplug, so the board sees no close);
        # uart: the 16550.
        self.sims = {
            "a": Sim(sim, self.folder, "a", ["--idle-reset", "1500"]),
            "b": Sim(sim, self.folder, "b", ["--pace", str(PACED_BAUD), "--idle-reset", "1500"]),
            "uart": Sim(sim, self.folder, "uart", ["--idle-reset", "1500"]),
        }
        # The station's adapters, plugged in only by its cases; the last one paced, to be pulled
        # out in the middle of an upload. Not slowly: QEMU writes an adapter's bytes to its
        # emulator while the others wait, a paced URB's line time each (89 ms at 460800; at
        # 115200 the others' boards saw their line quiet long enough to reset).
        for name in STATION_ADAPTERS:
            pace = ["--pace", str(STATION_BAUD)] if name == "s5" else []
            self.sims[name] = Sim(sim, self.folder, name, ["--idle-reset", "1500", *pace])
        self.images = Images(self.tolvane, self.folder)
        self.trace = Trace(self.folder / "qemu-trace.log")
        self.qemu = None
        self.failures = []
        self.passed = 0

    def adapter(self, name):
        serial = {**ADAPTERS, **STATION_ADAPTERS}[name]
        return (f"usb-serial,bus=xhci.0,chardev=chr-{name},serial={serial},id={name}")

    def boot(self):
        f = self.folder
        command = [
            "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-display", "none",
            "-machine", "pc", "-accel", "tcg,thread=multi", "-smp", "2", "-m", "768",
            "-bios", "/usr/share/qemu/qboot.rom", "-no-reboot",
            "-kernel", self.args.kernel, "-initrd", self.args.initrd,
            "-append", f"console=ttyS0 loglevel=4 panic=-1 real_serial_guest={self.args.guest} "
                       f"real_serial_out={f} real_serial_keep={self.args.build}",
            "-chardev", f"file,id=console,path={f / 'console.log'}", "-serial", "chardev:console",
            "-chardev", f"serial,id=chr-uart,path={self.sims['uart'].link}",
            "-serial", "chardev:chr-uart",
            "-fsdev", "local,id=root,path=/,security_model=none,readonly=on,multidevs=remap",
            "-device", "virtio-9p-pci,fsdev=root,mount_tag=root",
            "-fsdev", f"local,id=out,path={f},security_model=none",
            "-device", "virtio-9p-pci,fsdev=out,mount_tag=out",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=agent,path={f / 'agent.sock'},server=on,wait=off",
            "-device", "virtserialport,chardev=agent,name=agent",
            # Room for the two adapters and the station's five.
            "-device", "qemu-xhci,id=xhci,p2=8,p3=4",
            "-monitor", f"unix:{f / 'monitor.sock'},server=on,wait=off",
            "-trace", "usb_serial_*", "-trace", "serial_write", "-trace", "serial_update_parameters",
            "-D", str(self.trace.path), "-msg", "timestamp=on",
        ]
        for name in ADAPTERS:
            command += ["-chardev", f"serial,id=chr-{name},path={self.sims[name].link}",
                        "-device", self.adapter(name)]
        for name in STATION_ADAPTERS:
            command += ["-chardev", f"serial,id=chr-{name},path={self.sims[name].link}"]
        (f / "qemu.cmd").write_text(" ".join(command) + "\n")
        started = time.monotonic()
        self.qemu = subprocess.Popen(command, stdout=(f / "qemu.out").open("w"),
                                     stderr=subprocess.STDOUT)
        self.monitor = Monitor(f / "monitor.sock")
        self.agent = Agent(f / "agent.sock", self.cases_folder, 90)
        print(f"   guest: ready in {time.monotonic() - started:.1f} s", flush=True)

    def shut_down(self):
        if self.qemu is None:
            return
        try:
            self.agent.stop()
            self.qemu.wait(20)
        except Exception:
            self.qemu.kill()
            self.qemu.wait()
        for sim in self.sims.values():
            sim.stop()

    def guest(self, command, timeout=60):
        return self.agent.run(command, timeout)

    def upload(self, port, image, baud, *extra):
        return (f"{self.tolvane} upload -p {port} -b {baud} -t {image['target']} {' '.join(extra)} "
                f"{image['path']}")

    def case(self, name, body):
        started = time.monotonic()
        try:
            body()
        except Failure as failure:
            self.failures.append(name)
            print(f"   FAILED: {name} ({time.monotonic() - started:.1f} s): {failure}", flush=True)
            return
        self.passed += 1
        print(f"   pass: {name} ({time.monotonic() - started:.1f} s)", flush=True)


def check(condition, what, result=None):
    if not condition:
        raise Failure(what + (f"\n{result}" if result is not None else ""))


ADAPTERS = {"a": "TESTSER1", "b": "TESTSER2"}
# The flashing station's adapters: out at the start, plugged in and pulled out by its cases.
STATION_ADAPTERS = {f"s{n}": f"STATION{n}" for n in range(1, 6)}
# The paced board's rate. QEMU's monitor may be held up while it writes a paced adapter's bytes
# (by one URB's line time: about 1.1 s for 4096 bytes here), so an unplug lands that much after
# its trigger: an 8 KiB QSPI block lasts 2.1 s, the SRAM stream 2 s more after the trigger.
PACED_BAUD = 38400


def by_id(name):
    return BY_ID.format(serial={**ADAPTERS, **STATION_ADAPTERS}[name])


def nothing_received(run, marks, what):
    for name, mark in marks.items():
        got = received(run.sims[name].since(mark))
        check(not got, f"{what}: the board behind {name} received bytes: {got[:3]}")


def marks(run):
    return {name: sim.mark() for name, sim in run.sims.items()}


def case_ports(run):
    before, trace = marks(run), run.trace.mark()
    r = run.guest(f"{run.tolvane} ports")
    check(r.status == 0, "tolvane ports failed", r)
    for name, serial in ADAPTERS.items():
        for line in (f"  by-id    {by_id(name)}", "  driver   ftdi_sio",
                     f"  usb      {VENDOR_PRODUCT}, serial {serial} (--port usb:{VENDOR_PRODUCT}:{serial})",
                     "  access   read and write"):
            check(line in r.out.splitlines(), f"ports: no line '{line}'", r)
    check("ttyS1" in r.out.splitlines(), "ports: the 16550 (ttyS1) is not listed", r)
    # Listing opens nothing: no byte to a board, no request to a driver (modem lines, rate).
    nothing_received(run, before, "ports")
    requests = [line for line in run.trace.since(trace) if "usb_serial" in line or "serial_write" in line]
    check(not requests, f"ports: the drivers were asked to change the lines: {requests[:4]}")


def case_ports_json(run):
    # A program holding the second adapter is named.
    r = run.guest(f"sleep 20 <>{by_id('b')} & holder=$!; sleep 0.5; {run.tolvane} ports --json; "
                  "status=$?; kill $holder; echo \"holder=$holder\" >&2; exit $status")
    check(r.status == 0, "tolvane ports --json failed", r)
    try:
        ports = {port["name"]: port for port in json.loads(r.out)["ports"]}
    except (ValueError, KeyError) as error:
        raise Failure(f"ports --json is no port list: {error}\n{r}")
    holder = int(re.search(r"holder=(\d+)", r.err).group(1))
    for name, serial in ADAPTERS.items():
        port = next((p for p in ports.values() if (p.get("usb") or {}).get("serial") == serial), None)
        check(port is not None, f"ports --json: no port with serial {serial}", r)
        check(port["by_id"] == by_id(name) and port["driver"] == "ftdi_sio"
              and port["path"] == "/dev/" + port["name"]
              and port["usb"]["vid"] == "0403" and port["usb"]["pid"] == "6001"
              and port["usb"]["selector"] == f"usb:{VENDOR_PRODUCT}:{serial}"
              and port["access"]["read_write"] is True,
              f"ports --json: wrong identity for {serial}: {port}")
        held = [h["pid"] for h in port["held_by"]]
        check(held == ([holder] if name == "b" else []), f"ports --json: {serial} held by {held}")
    check("ttyS1" in ports and ports["ttyS1"]["usb"] is None and ports["ttyS1"]["by_id"] is None,
          "ports --json: the 16550 is missing or has a USB identity", r)


def expect_upload(run, sim, image, r, what):
    check(r.status == 0, f"{what}: the upload failed", r)
    check(SUCCESS_BOX in r.err.splitlines(), f"{what}: no success box", r)
    check(memory_holds(sim, image), f"{what}: the board's memory does not hold the image", r)


def case_selectors(run):
    before = marks(run)
    none = run.guest(run.upload(f"usb:{VENDOR_PRODUCT}:NOSUCH", run.images.make("sram", 1000), 115200))
    check(none.status == 3, "usb: selector without a match: not exit 3", none)
    several_image = run.images.make("sram", 1000)
    several = run.guest(run.upload(f"usb:{VENDOR_PRODUCT}", several_image, 115200))
    check(several.status == 3, "usb: selector with two matches: not exit 3", several)
    check(all(serial in several.err for serial in ADAPTERS.values()),
          "usb: selector with two matches: the matches are not listed", several)
    nothing_received(run, before, "usb: selectors that match none or several")
    image = run.images.make("sram", 6000)
    one = run.guest(run.upload(f"usb:{VENDOR_PRODUCT}:{ADAPTERS['a']}", image, 921600))
    expect_upload(run, run.sims["a"], image, one, "usb: selector with one match")


def upload_case(port, sim_name, target, baud, traced):
    def body(run):
        image = run.images.make(target, 12000 if target == "sram" else 4000)
        trace = run.trace.mark()
        r = run.guest(run.upload(port, image, baud))
        expect_upload(run, run.sims[sim_name], image, r, f"{target} at {baud}")
        # What the driver asked of the emulated line: the rate reached the device model.
        # The driver's divisor gives the nearest rate the chip makes (115200: 115384).
        rates = [int(m.group(1)) for m in (re.search(traced, l) for l in run.trace.since(trace)) if m]
        check(any(abs(rate - baud) <= baud * 0.03 for rate in rates),
              f"QEMU's trace shows no rate near {baud}: {rates}")
    return body


def refused_rate(port, baud):
    def body(run):
        before = marks(run)
        r = run.guest(run.upload(port, run.images.make("sram", 1000), baud))
        check(r.status == 3, f"rate {baud}: not refused with exit 3", r)
        check("Please check that the USB cable and COM Port." in r.err, f"rate {baud}: no open box", r)
        nothing_received(run, before, f"rate {baud}")
    return body


def guest_settle(run, path, present):
    test = "-e" if present else "! -e"
    r = run.guest(f"for i in $(seq 100); do udevadm settle; [ {test} {path} ] && exit 0; sleep 0.1; done; exit 1")
    check(r.status == 0, f"{path} did not {'come' if present else 'go'} within 10 s", r)


def unplug_case(target, trigger):
    """Pulls adapter b out while the upload is in the middle of the SRAM stream or of a QSPI
    block, plugs it in again and uploads anew."""
    def body(run):
        sim = run.sims["b"]
        image = run.images.make(target, 16000 if target == "sram" else 8192)
        mark = sim.mark()
        name = run.agent.start(run.upload(by_id("b"), image, PACED_BAUD))
        sim.wait_for(trigger, mark, 30)
        pulled = run.monitor.command("device_del b")
        check(pulled == "", f"device_del: {pulled}")
        try:
            unplugged(run, sim, mark, run.agent.wait(name, 30), target)
        finally:
            # Whatever the case found, the next one finds the adapter plugged in.
            guest_settle(run, by_id("b"), present=False)
            plugged = run.monitor.command(f"device_add {run.adapter('b')}")
            check(plugged == "", f"device_add: {plugged}")
            guest_settle(run, by_id("b"), present=True)
        again = run.images.make(target, 4000)
        r = run.guest(run.upload(by_id("b"), again, PACED_BAUD))
        expect_upload(run, sim, again, r, "after re-plugging")
    return body


def wait_case(port):
    """Starts `upload --wait` while adapter a is out, plugs it in once the upload says it is
    waiting: the upload takes the new adapter."""
    def body(run):
        pulled = run.monitor.command("device_del a")
        check(pulled == "", f"device_del: {pulled}")
        plugged = False
        try:
            guest_settle(run, by_id("a"), present=False)
            image = run.images.make("sram", 6000)
            name = run.agent.start(run.upload(port, image, 921600, "--wait=30"))
            err = run.agent.folder / f"{name}.err"
            end = deadline_after(20)
            while "tolvane: waiting up to 30 s for " not in (err.read_text() if err.exists() else ""):
                check(time.monotonic() < end, "upload --wait did not say it waits")
                time.sleep(0.05)
            plugged = run.monitor.command(f"device_add {run.adapter('a')}") == ""
            check(plugged, "device_add failed")
            r = run.agent.wait(name, 40)
            check(f"tolvane: waiting up to 30 s for {port} to appear" in r.err.splitlines(),
                  "upload --wait: no waiting line", r)
            expect_upload(run, run.sims["a"], image, r, "upload --wait, then plugged in")
        finally:
            # Whatever the case found, the next one finds the adapter plugged in.
            if not plugged:
                run.monitor.command(f"device_add {run.adapter('a')}")
            guest_settle(run, by_id("a"), present=True)
    return body


def unplugged(run, sim, mark, r, target):
    check(r.status == 1, "unplugged: not exit 1", r)
    lines = r.err.splitlines()
    check(WENT_AWAY in lines, "unplugged: no 'went away' line", r)
    # The board had acknowledged part of the upload and waits for the rest.
    check(MAY_WAIT in lines, "unplugged: no advice to reset the board", r)
    check(r.out.endswith(" upload fail \n"), "unplugged: the trace does not end with the failure", r)
    check(not any(line.startswith("upload done") for line in sim.since(mark)),
          "unplugged: the upload completed on the board", r)
    # The unplug cut a block: the board drops the partial upload once the line has been quiet
    # (--idle-reset), so the next upload starts afresh. The SRAM stream is cut part way, as its
    # trigger is the board's count of what it took. A QSPI block is logged only once whole, so its
    # trigger is the answer to its packet, and the unplug races the host's first write of its data:
    # QEMU serves its monitor between two of the adapter's writes, so the board has none of the
    # block (the unplug came first) or part of it. Either way it waits for the rest.
    line = sim.wait_for("^idle-reset", mark, 10)
    cut = re.search(r"data=(\d+)/(\d+)", line)
    least = 1 if target == "sram" else 0
    check(cut is not None and least <= int(cut.group(1)) < int(cut.group(2)),
          f"the unplug did not land inside a block: {line}")


def case_doctor(run):
    before = marks(run)
    r = run.guest(f"{run.tolvane} doctor -b 115200 {by_id('a')}")
    check(r.status in (0, 1), "doctor: the adapter cannot be used", r)
    check(re.search(r"^ +ok +opened it .*115200 baud$", r.out, re.M) is not None,
          "doctor: no open at 115200", r)
    nothing_received(run, before, "doctor")


def modem_lines(lines):
    """The DTR and RTS changes the drivers asked for, in order, each with its time: "+dtr +rts"
    for both raised, "-dtr" for DTR dropped alone. ftdi_sio sends SET_MODEM_CTRL (request 0x4001:
    bits 0-1 the lines, bits 8-9 which of them to set); the 8250 driver writes the 16550's MCR
    (register 4: bit 0 DTR, bit 1 RTS), always both."""
    changes = []
    for line in lines:
        stamp = re.match(r"\d+@(\d+\.\d+):", line)
        ftdi = re.search(r"usb_serial_handle_control .* control 0x4001, value 0x([0-9a-f]+)", line)
        mcr = re.search(r"serial_write .*addr 0x0?4 val(?:ue)? 0x([0-9a-f]+)", line)
        if ftdi:
            value = int(ftdi.group(1), 16)
            named = [(0x100, 0x1, "dtr"), (0x200, 0x2, "rts")]
            state = " ".join(("+" if value & bit else "-") + name
                             for mask, bit, name in named if value & mask)
        elif mcr:
            value = int(mcr.group(1), 16)
            state = f"{'+' if value & 1 else '-'}dtr {'+' if value & 2 else '-'}rts"
        else:
            continue
        changes.append((float(stamp.group(1)) if stamp else 0.0, state))
    # The 8250 driver writes the register more than once while it opens and closes; a change
    # counts where the lines change, from down (as the previous close left them).
    kept = []
    for when, state in changes:
        if state != (kept[-1][1] if kept else "-dtr -rts"):
            kept.append((when, state))
    return kept


def lines_case(port, expected, command, pauses=()):
    """What the modem lines do around one command: raised by the open, left alone meanwhile
    unless a line sequence asks, dropped by the close (the README's account). pauses: (index,
    seconds): the change at index comes at least that long after the one before it."""
    def body(run):
        image = run.images.make("sram", 4000)
        trace = run.trace.mark()
        r = run.guest(command(run, port, image))
        check(r.status in (0, 1), "the command failed", r)
        changes = modem_lines(run.trace.since(trace))
        states = [state for _, state in changes]
        check(states == expected, f"the modem lines went {states}, not {expected}")
        for index, seconds in pauses:
            gap = changes[index][0] - changes[index - 1][0]
            check(gap >= seconds, f"{states[index - 1]} to {states[index]} took {gap:.3f} s, "
                                  f"not the {seconds} s asked for")
    return body


BEFORE = "-dtr,-rts,wait=100ms,dtr,rts"
AFTER = "-dtr,wait=50ms,dtr"


STATION_MATCH = f"usb:{VENDOR_PRODUCT}:STATION"


def plug(run, *names):
    """Plugs the station's adapters in, one right after another, and waits for their links."""
    for name in names:
        answer = run.monitor.command(f"device_add {run.adapter(name)}")
        check(answer == "", f"device_add {name}: {answer}")
    for name in names:
        guest_settle(run, by_id(name), present=True)


def unplug(run, *names):
    for name in names:
        answer = run.monitor.command(f"device_del {name}")
        check(answer == "", f"device_del {name}: {answer}")
    for name in names:
        guest_settle(run, by_id(name), present=False)


def plugged(run, *names):
    """Plugs in those of the station's adapters that are out: the cases before leave them in,
    a case run alone (--only) finds them out."""
    missing = [name for name in names if run.guest(f"[ -e {by_id(name)} ]").status != 0]
    if missing:
        plug(run, *missing)


def wait_text(run, name, pattern, count=1, timeout=30):
    """Waits until the guest's command name has written pattern (a regular expression) count
    times on standard error."""
    err = run.agent.folder / f"{name}.err"
    end = deadline_after(timeout)
    while True:
        text = err.read_text(errors="replace") if err.exists() else ""
        if len(re.findall(pattern, text, re.M)) >= count:
            return text
        check(time.monotonic() < end, f"no {count} x '{pattern}' within {timeout} s:\n{text[-2000:]}")
        time.sleep(0.05)


# The rate of the station's paced adapter, and of the station's uploads in the cases that use it.
STATION_BAUD = 460800


def station(run, image, log, *extra, baud=STATION_BAUD):
    """The station over the five adapters, at the paced one's rate (the others take any)."""
    return (f"{run.tolvane} station -m {STATION_MATCH} -l {log} -b {baud} -t {image['target']} "
            f"--settle 200 {' '.join(extra)} {image['path']}")


def records(run, log, r=None):
    got = run.guest(f"cat {log}")
    check(got.status == 0, f"no record file {log}", got)
    try:
        return [json.loads(line) for line in got.out.splitlines()]
    except ValueError as error:
        raise Failure(f"the record file holds no JSON lines: {error}\n{got.out}\n{r}")


def check_record(record, name, image, result, r):
    serial = STATION_ADAPTERS[name]
    sha = hashlib.sha256(Path(image["path"]).read_bytes()).hexdigest()
    check(record["serial"] == serial and record["vid"] == "0403" and record["pid"] == "6001"
          and record["by_id"] == by_id(name) and record["node"].startswith("/dev/ttyUSB")
          and record["image"] == image["path"] and record["sha256"] == sha
          and record["target"] == image["target"] and record["baud"] == STATION_BAUD
          and record["result"] == result and re.match(r"\d{4}-\d\d-\d\dT", record["time"]),
          f"a wrong record for {serial}: {record}", r)
    if result == "flashed":
        check(record["status"] == 0 and record["reason"] == "success"
              and record["bytes"] >= len(image["app"]) and record["seconds"] > 0
              and record["bytes_per_second"] > 0, f"a wrong success record: {record}", r)


def uploads_done(run, name, mark):
    return sum(1 for line in run.sims[name].since(mark) if line.startswith("upload done"))


def case_station_plugs(run):
    """Five adapters plugged in one after another, then three of them pulled out and plugged in
    again at once: each plug is one board, flashed once; those left plugged in are not flashed
    again; the same serial number plugged in again is a new board."""
    image = run.images.make("sram", 12000)
    log = "/tmp/station-plugs.jsonl"
    before = marks(run)
    name = run.agent.start(station(run, image, log, "--count", "8"))
    wait_text(run, name, r"^tolvane: station: flashing ")
    for n, adapter in enumerate(STATION_ADAPTERS, 1):
        plug(run, adapter)
        wait_text(run, name, r": flashed STATION\d in ", n)
    unplug(run, "s1", "s2", "s3")
    plug(run, "s1", "s2", "s3")
    r = run.agent.wait(name, 60)
    check(r.status == 0, "station: not exit 0", r)
    check("tolvane: station done: flashed 8, failed 0" in r.err.splitlines(), "station: no tally", r)
    got = records(run, log, r)
    serials = sorted(record["serial"] for record in got)
    check(serials == sorted([*STATION_ADAPTERS.values(), "STATION1", "STATION2", "STATION3"]),
          f"station: the records are of {serials}", r)
    for record in got:
        adapter = next(a for a, serial in STATION_ADAPTERS.items() if serial == record["serial"])
        check_record(record, adapter, image, "flashed", r)
    for adapter in STATION_ADAPTERS:
        check(memory_holds(run.sims[adapter], image), f"station: {adapter} does not hold the image", r)
        expected = 2 if adapter in ("s1", "s2", "s3") else 1
        done = uploads_done(run, adapter, before[adapter])
        check(done == expected, f"station: {adapter} took {done} uploads, not {expected}", r)
    nothing_received(run, {k: before[k] for k in ("a", "b", "uart")}, "station")


def case_station_unplugged(run):
    """Adapters plugged in before the station started are left alone (--skip-present); of two
    plugged in again, one is pulled out in the middle of its upload: its record says so, the
    other is flashed, and the pulled one plugged in again is flashed anew."""
    image = run.images.make("sram", 128000)
    log = "/tmp/station-unplugged.jsonl"
    before = marks(run)
    name = run.agent.start(station(run, image, log, "--count", "3", "--skip-present"))
    wait_text(run, name, r"^tolvane: station: flashing ")
    unplug(run, "s4", "s5")
    mark = run.sims["s5"].mark()
    plug(run, "s4", "s5")
    run.sims["s5"].wait_for(r"^data n=\d+ total=8192/", mark, 30)
    unplug(run, "s5")
    wait_text(run, name, r"STATION5 failed: port-gone")
    # Reset, as the upload advises: the board drops the partial image once the line is quiet.
    run.sims["s5"].wait_for("^idle-reset", mark, 10)
    plug(run, "s5")
    r = run.agent.wait(name, 60)
    check(r.status == 1, "station with an unplug: not exit 1", r)
    check("tolvane: station done: flashed 2, failed 1" in r.err.splitlines(), "no tally", r)
    got = records(run, log, r)
    check([record["serial"] for record in got].count("STATION5") == 2 and len(got) == 3,
          f"records of {[record['serial'] for record in got]}", r)
    failed = [record for record in got if record["result"] == "failed"]
    check(len(failed) == 1 and failed[0]["serial"] == "STATION5"
          and failed[0]["reason"] == "port-gone" and failed[0]["status"] == 1
          and failed[0]["bytes"] < len(image["app"]), f"the failed record: {failed}", r)
    check_record(failed[0], "s5", image, "failed", r)
    for record in got:
        if record["result"] == "flashed":
            check_record(record, "s4" if record["serial"] == "STATION4" else "s5", image, "flashed", r)
    check(memory_holds(run.sims["s4"], image) and memory_holds(run.sims["s5"], image),
          "the boards do not hold the image", r)
    nothing_received(run, {k: before[k] for k in ("s1", "s2", "s3")}, "--skip-present")


def case_station_full_log(run):
    """A record file on a full disk: the station stops before it flashes a board."""
    image = run.images.make("sram", 4000)
    before = marks(run)
    r = run.guest("mkdir -p /tmp/full && mount -t tmpfs -o size=16k tmpfs /tmp/full && "
                  "{ dd if=/dev/zero of=/tmp/full/fill bs=1k 2>/dev/null; true; } && "
                  f"{station(run, image, '/tmp/full/boards.jsonl')}"
                  "; status=$?; umount /tmp/full; exit $status")
    check(r.status == 1, "station on a full disk: not exit 1", r)
    check(re.search(r"^tolvane: no room for the record in /tmp/full/boards.jsonl: No space left "
                    r"on device; the station stops", r.err, re.M), "no word of the full disk", r)
    nothing_received(run, before, "station on a full disk")


def case_station_wall_time(run):
    """Four boards at once against one: the station's wall time and each upload's, printed.
    The emulators take the bytes as fast as QEMU delivers them (unpaced: see Run), so the
    figures show what running four at once costs, not four lines' rate."""
    image = run.images.make("sram", 200000)
    plugged(run, "s1", "s2", "s3", "s4")
    one = run.guest(f"start=$(date +%s.%N); {run.upload(by_id('s1'), image, 921600)} >/dev/null; "
                    "status=$?; echo \"took $(echo \"$(date +%s.%N) - $start\" | bc)\" >&2; exit $status")
    check(one.status == 0, "one upload failed", one)
    matches = " ".join(f"-m usb:{VENDOR_PRODUCT}:STATION{n}" for n in range(1, 5))
    four = run.guest(f"start=$(date +%s.%N); {run.tolvane} station {matches} -l /tmp/four.jsonl "
                     f"-b 921600 --settle 0 -n 4 {image['path']}; status=$?; "
                     "echo \"took $(echo \"$(date +%s.%N) - $start\" | bc)\" >&2; exit $status")
    check(four.status == 0, "four at once failed", four)
    for adapter in ("s1", "s2", "s3", "s4"):
        check(memory_holds(run.sims[adapter], image), f"{adapter} does not hold the image", four)
    took = [float(re.search(r"^took ([\d.]+)$", r.err, re.M).group(1)) for r in (one, four)]
    alone = float(re.search(r" in ([\d.]+) s, ", one.err).group(1))
    each = [record["seconds"] for record in records(run, "/tmp/four.jsonl", four)]
    print(f"   station: {len(image['app'])} bytes at 921600: one upload {took[0]:.2f} s "
          f"(its transfer {alone:.1f} s), four at once {took[1]:.2f} s "
          f"({took[1] / took[0]:.2f} x; transfers {', '.join(f'{t:.2f}' for t in each)} s)",
          flush=True)


def case_station_stopped(run):
    """SIGINT while a board is flashed: the upload stops as a single one does, its record says
    so, the tally is printed and the station ends with 130."""
    image = run.images.make("sram", 512000)
    log = "/tmp/station-stopped.jsonl"
    plugged(run, "s5")
    mark = run.sims["s5"].mark()
    # Signalled from the guest: the host's commands may wait on QEMU while it feeds the paced
    # adapter. The upload lasts 11 s at its rate; the signal comes 3 s after the start.
    name = run.agent.start(f"{run.tolvane} station -m usb:{VENDOR_PRODUCT}:STATION5 -l {log} "
                           f"-b {STATION_BAUD} {image['path']} & pid=$!; "
                           "sleep 3; kill -INT $pid; wait $pid")
    r = run.agent.wait(name, 30)
    check(r.status == 130, "station stopped by SIGINT: not exit 130", r)
    check("tolvane: station stopped by SIGINT: flashed 0, failed 1" in r.err.splitlines(),
          "station stopped by SIGINT: no tally", r)
    got = records(run, log, r)
    check(len(got) == 1 and got[0]["serial"] == "STATION5" and got[0]["reason"] == "stopped"
          and got[0]["status"] == 130 and got[0]["result"] == "failed",
          f"station stopped by SIGINT: the records {got}", r)
    check(not any(line.startswith("upload done") for line in run.sims["s5"].since(mark)),
          "station stopped by SIGINT: the upload completed", r)


CASES = [
    ("ports", case_ports),
    ("ports --json (a holder on the second adapter)", case_ports_json),
    ("usb: selectors (none, several, one)", case_selectors),
    *[(f"{target} at {baud} on ftdi_sio", upload_case(by_id("a"), "a", target, baud,
                                                      r"usb_serial_set_baud .* baud rate (\d+)"))
      for baud in (115200, 921600, 3000000) for target in ("sram", "qspi")],
    *[(f"{target} at 115200 on the 16550", upload_case("/dev/ttyS1", "uart", target, 115200,
                                                       r"serial_update_parameters baudrate=(\d+)"))
      for target in ("sram", "qspi")],
    ("5000000 refused by ftdi_sio", refused_rate(by_id("a"), 5000000)),
    ("230400 refused by the 16550", refused_rate("/dev/ttyS1", 230400)),
    ("unplugged during the SRAM stream, re-plugged", unplug_case("sram", r"^data n=\d+ total=8192/")),
    ("unplugged during a QSPI block, re-plugged", unplug_case("qspi", r"^answer index=\d+ ")),
    ("upload --wait by selector, then plugged in", wait_case(f"usb:{VENDOR_PRODUCT}:{ADAPTERS['a']}")),
    ("upload --wait by by-id link, then plugged in", wait_case(by_id("a"))),
    ("doctor on an adapter", case_doctor),
    ("modem lines of an upload on ftdi_sio", lines_case(
        by_id("a"), ["+dtr +rts", "-dtr -rts"],
        lambda run, port, image: run.upload(port, image, 921600))),
    ("modem lines of an upload on the 16550", lines_case(
        "/dev/ttyS1", ["+dtr +rts", "-dtr -rts"],
        lambda run, port, image: run.upload(port, image, 115200))),
    ("modem lines of doctor on ftdi_sio", lines_case(
        by_id("a"), ["+dtr +rts", "-dtr -rts"],
        lambda run, port, image: f"{run.tolvane} doctor -b 115200 {port}")),
    (f"--before {BEFORE} --after {AFTER} on ftdi_sio", lines_case(
        by_id("a"), ["+dtr +rts", "-dtr", "-rts", "+dtr", "+rts", "-dtr", "+dtr", "-dtr -rts"],
        lambda run, port, image: run.upload(port, image, 921600, "--before", BEFORE, "--after", AFTER),
        pauses=[(3, 0.1), (6, 0.05)])),
    (f"--before {BEFORE} --after {AFTER} on the 16550", lines_case(
        "/dev/ttyS1", ["+dtr +rts", "-dtr +rts", "-dtr -rts", "+dtr -rts", "+dtr +rts",
                       "-dtr +rts", "+dtr +rts", "-dtr -rts"],
        lambda run, port, image: run.upload(port, image, 115200, "--before", BEFORE, "--after", AFTER),
        pauses=[(3, 0.1), (6, 0.05)])),
    ("station: five plugged in one after another, three at once", case_station_plugs),
    ("station: one pulled out mid-upload, those plugged before left alone", case_station_unplugged),
    ("station: its record file on a full disk", case_station_full_log),
    ("station: four at once against one", case_station_wall_time),
    ("station: stopped by SIGINT mid-upload", case_station_stopped),
]


def main():
    parser = argparse.ArgumentParser()
    for option in ("build", "run", "kernel", "initrd", "guest"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--only", help="run only the cases whose name contains this")
    args = parser.parse_args()
    started = time.monotonic()
    run = Run(args)
    try:
        run.boot()
        for name, body in CASES:
            if args.only is None or args.only in name:
                run.case(name, lambda: body(run))
    except Failure as failure:
        run.failures.append("the guest")
        print(f"   FAILED: the guest: {failure}", flush=True)
    finally:
        run.shut_down()
    took = time.monotonic() - started
    if run.failures:
        print(f"real-serial: {len(run.failures)} failed, {run.passed} passed in {took:.0f} s: "
              + "; ".join(run.failures), flush=True)
        return 1
    print(f"real-serial: all {run.passed} cases passed in {took:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
