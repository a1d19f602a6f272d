#!/usr/bin/env python3
"""tools/setup.sh against stand-in system commands: it configures a build folder when it is new or
when options are given, installs missing packages with sudo only where sudo exists (and otherwise
says what to run), and its package list holds what the tests need."""
import os
import shutil
import subprocess
import sys
import tempfile

SETUP = sys.argv[1]
PACKAGES = os.path.join(os.path.dirname(SETUP), "packages.txt")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(SETUP)))

# Each stand-in writes its command line to the log.
STANDINS = {
    "dpkg-query": 'for p; do :; done; case " $MISSING " in *" $p "*) exit 1;; esac; echo "install ok installed"',
    "id": 'echo "$FAKE_UID"',
    "cmake": 'echo "cmake $*" >> "$LOG"',
    "apt-get": 'echo "apt-get $*" >> "$LOG"',
    "sudo": 'echo "sudo $*" >> "$LOG"',
}


def run(d, build, options, missing="", uid="1000", sudo=False):
    bin_dir = os.path.join(d, "bin")
    shutil.rmtree(bin_dir, ignore_errors=True)
    os.makedirs(bin_dir)
    for name, body in STANDINS.items():
        if name == "sudo" and not sudo:
            continue
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    for tool in ("bash", "grep", "dirname", "env"):  # the real ones the script needs
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
    log = os.path.join(d, "log.txt")
    if os.path.exists(log):
        os.remove(log)
    env = {"PATH": bin_dir, "LOG": log, "MISSING": missing, "FAKE_UID": uid}
    out = subprocess.run([SETUP, build] + options, capture_output=True, text=True, env=env)
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    return out.returncode, calls, out.stderr


failed = 0


def check(what, got, wanted):
    global failed
    if got != wanted:
        print(f"{what}: got {got!r}, wanted {wanted!r}")
        failed += 1


with tempfile.TemporaryDirectory() as d:
    new = os.path.join(d, "new")
    old = os.path.join(d, "old")
    os.makedirs(old)
    open(os.path.join(old, "build.ninja"), "w").close()
    configure = lambda b, *o: " ".join(["cmake -S", ROOT, "-B", b, "-G Ninja"] + list(o))

    check("a new folder", run(d, new, [])[:2], (0, [configure(new), f"cmake --build {new}"]))
    check("a configured folder", run(d, old, [])[:2], (0, [f"cmake --build {old}"]))
    check("a configured folder with options", run(d, old, ["-DKV_SANITIZE=ON"])[:2],
          (0, [configure(old, "-DKV_SANITIZE=ON"), f"cmake --build {old}"]))

    code, calls, err = run(d, old, [], missing="zlib1g-dev")
    check("no sudo: the exit code", code, 1)
    check("no sudo: nothing run", calls, [])
    check("no sudo: what to run", "apt-get install -y zlib1g-dev" in err, True)

    check("with sudo", run(d, old, [], missing="zlib1g-dev", sudo=True)[:2],
          (0, ["sudo apt-get update -qq",
               "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq zlib1g-dev",
               f"cmake --build {old}"]))
    check("as root", run(d, old, [], missing="zlib1g-dev", uid="0", sudo=True)[:2],
          (0, ["apt-get update -qq", "apt-get install -y -qq zlib1g-dev", f"cmake --build {old}"]))

packages = open(PACKAGES).read().split()
check("python3 is installed with the rest", "python3" in packages, True)
sys.exit(1 if failed else 0)
