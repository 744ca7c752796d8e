#!/usr/bin/env python3
"""CPU of imu-sim and the bytes a reading host gets, for a few settings.

    tools/imu-sim/measure_sim.py build/tools/imu-sim/imu-sim [seconds]
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

EXE = sys.argv[1] if len(sys.argv) > 1 else "build/tools/imu-sim/imu-sim"
SECS = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(args, host):
    p = subprocess.Popen([EXE] + args, stdout=subprocess.PIPE, text=True)
    path = p.stdout.readline().strip()
    fd = None
    if host:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(fd)
        a = termios.tcgetattr(fd)
        a[4] = a[5] = termios.B921600 if "921600" in args else termios.B115200
        termios.tcsetattr(fd, termios.TCSANOW, a)
    time.sleep(0.3)
    c0, t0, n = cpu_seconds(p.pid), time.time(), 0
    while time.time() - t0 < SECS:
        if fd is None:
            time.sleep(0.1)
            continue
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            n += len(os.read(fd, 65536))
    elapsed, c = time.time() - t0, cpu_seconds(p.pid) - c0
    p.terminate()
    p.wait()
    label = " ".join(args) or "(defaults)"
    print(f"| {label} | {'yes' if host else 'no'} | {100 * c / elapsed:.1f} % | {n / elapsed / 1e3:.1f} kB/s |")


print("| options | host reading | CPU of imu-sim | received |")
print("|---|---|---|---|")
run([], False)
run([], True)
run(["-r", "1000", "-o", "0x1FF"], True)
run(["--flood", "-b", "921600"], True)
run(["--flood", "-b", "921600", "-o", "0x1FF"], True)
