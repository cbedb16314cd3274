#!/usr/bin/env python3
"""A pseudo-terminal that sends back every byte it receives, for the serial port tests under wine.

Prints the terminal's path (the port wine maps as a COM port), then echoes until killed. It keeps
the terminal side open itself, so that a host closing the port does not hang the line up."""
import os
import pty
import sys
import tty

master, terminal = pty.openpty()
tty.setraw(terminal)
print(os.ttyname(terminal), flush=True)
sys.stdout.close()
while True:
    data = os.read(master, 65536)
    if not data:
        break
    view = memoryview(data)
    while view:
        view = view[os.write(master, view):]
