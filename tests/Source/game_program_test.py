#!/usr/bin/env python3
"""The game program as a user starts it: --help and a wrong option; no display without --headless
ends with the reason; the settings go to the XDG folder and nothing is written beside the program;
no sound device gives one line and none of the sound libraries' noise; under a virtual X display
with sync off the loop keeps to its frame cap (well under one and a half cores).
Arguments: the game program. Exit code 77 (skipped) for the last check only, when Xvfb is missing."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

GAME = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(GAME)

failed = 0


def check(what, ok, detail=""):
    global failed
    if not ok:
        print(f"{what}: {detail}")
        failed += 1


def base_env(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "XDG_RUNTIME_DIR")}
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data"), "KV_UNDER_TEST": "1"})
    return env


def run(args, env):
    return subprocess.run([GAME] + args, cwd=HERE, env=env, capture_output=True, text=True, timeout=120)


with tempfile.TemporaryDirectory() as home:
    env = base_env(home)

    out = run(["--help"], env)
    check("--help exits 0", out.returncode == 0, out.returncode)
    for option in ("--frames N", "--leak-check", "--headless"):
        check(f"--help names {option}", option in out.stdout, out.stdout)
    out = run(["--no-such-option"], env)
    check("an unknown option exits 2 with the usage", out.returncode == 2 and "usage:" in out.stderr,
          f"{out.returncode} {out.stderr}")

    out = run(["--frames", "3"], env)
    check("no display: exit 1", out.returncode == 1, out.returncode)
    check("no display: the reason", "no display found" in out.stderr and "--headless" in out.stderr, out.stderr)

    beside = os.path.join(HERE, "config.txt")
    before = os.stat(beside).st_mtime_ns if os.path.exists(beside) else None
    out = run(["--headless", "--frames", "5"], env)
    check("headless run", out.returncode == 0, f"{out.returncode} {out.stderr}")
    check("settings in the XDG folder", os.path.isfile(os.path.join(home, "config", "Brennmoor", "config.txt")),
          os.listdir(home))
    after = os.stat(beside).st_mtime_ns if os.path.exists(beside) else None
    check("nothing written beside the program", before == after, beside)
    # SDL_AUDIODRIVER is unset: the drivers tried are only those that answer without noise.
    check("no sound: at most one line", out.stderr.count("no sound device; running silent") <= 1, out.stderr)
    for noise in ("ALSA lib", "XDG_RUNTIME_DIR"):
        check(f"no sound: no \"{noise}\"", noise not in out.stderr, out.stderr)

    # The frame cap under a virtual display, sync off (the settings' default). A small screen: what
    # is measured is the loop's cap, not the software rasteriser's cost of a full-screen menu (about
    # a core and a half at 640 x 480).
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        print("Xvfb is not installed: the frame cap is not measured")
        sys.exit(1 if failed else 77)
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0", "320x240x24", "-nolisten", "tcp"],
                              pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    try:
        number = os.read(read_fd, 64).decode().strip()
        os.close(read_fd)
        xenv = dict(env, DISPLAY=":" + number, SDL_AUDIODRIVER="dummy")
        game = subprocess.Popen([GAME, "--frames", "0"], cwd=HERE, env=xenv,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

        def cpu_seconds():
            with open(f"/proc/{game.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime

        time.sleep(3)  # start-up (shader compiles) is not part of the loop
        running = game.poll() is None
        check("the game runs under Xvfb", running, game.stderr.read() if not running else "")
        if running:
            # On a loaded machine the start-up can outlast the first sleep: a window that still
            # holds it is measured again. A loop without its cap keeps every window high.
            shares = []
            while len(shares) < 4 and (not shares or shares[-1] >= 1.5):
                c0, t0 = cpu_seconds(), time.monotonic()
                time.sleep(3)
                c1, t1 = cpu_seconds(), time.monotonic()
                shares.append((c1 - c0) / (t1 - t0))
            print("the loop under Xvfb, sync off: " + ", ".join(f"{s * 100:.0f} %" for s in shares) + " of one core")
            check("the loop keeps under 150 % of one core", shares[-1] < 1.5, f"{shares[-1] * 100:.0f} %")
            game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)
    finally:
        server.terminate()
        server.wait(timeout=30)
sys.exit(1 if failed else 0)
