#!/usr/bin/env python3
"""tools/play.sh builds the game's target only, with the job count asked for, and starts the game
with the remaining arguments; tools/test.sh and tools/bench.sh take the same job count (the tests
run that many at once; bench.sh --build-only runs no benchmark); the targets it asks for reach no test and no benchmark in the real
build's graph (ninja's list of their inputs), but do reach both paks.
Arguments: the tools folder, the real build folder."""
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS, BUILD = sys.argv[1], sys.argv[2]

# Stand-ins for the system: every package installed; cmake and the game write what they were
# asked (and the job count cmake saw) to the log.
STANDINS = {
    "dpkg-query": 'echo "install ok installed"',
    "id": 'echo 1000',
    "cmake": 'echo "cmake jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-} $*" >> "$LOG"',
    "ctest": 'echo "ctest $*" >> "$LOG"',
    "nproc": 'echo 15',
}

failed = 0


def check(what, got, wanted):
    global failed
    if got != wanted:
        print(f"{what}: got {got!r}, wanted {wanted!r}")
        failed += 1


def run(root, args, env_extra=None, script="play.sh"):
    bin_dir = os.path.join(root, "bin")
    log = os.path.join(root, "log.txt")
    if os.path.exists(log):
        os.remove(log)
    env = {"PATH": bin_dir, "LOG": log}
    env.update(env_extra or {})
    out = subprocess.run([os.path.join(root, "tools", script)] + args, capture_output=True, text=True, env=env)
    calls = open(log).read().splitlines() if os.path.exists(log) else []
    return out.returncode, calls


with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "tools"))
    for f in ("play.sh", "test.sh", "bench.sh", "setup.sh", "packages.txt"):
        shutil.copy(os.path.join(TOOLS, f), os.path.join(root, "tools", f))
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    for name, body in STANDINS.items():
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    for tool in ("bash", "grep", "dirname", "env"):
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
    build = os.path.join(root, "build")
    os.makedirs(os.path.join(build, "Source"))
    with open(os.path.join(build, "build.ninja"), "w"):
        pass  # configured already: setup.sh leaves it
    game = os.path.join(build, "Source", "Brennmoor")
    with open(game, "w") as f:
        f.write('#!/bin/sh\necho "game $*" >> "$LOG"\n')
    os.chmod(game, 0o755)

    started = f"cmake jobs= --build {build} --target Brennmoor"
    code, calls = run(root, ["--frames", "3"])
    check("plain", (code, calls), (0, [started, "game --frames 3"]))
    code, calls = run(root, ["-j", "3", "--headless"])
    check("-j 3", (code, calls), (0, [started.replace("jobs=", "jobs=3"), "game --headless"]))
    code, calls = run(root, ["-j7"])
    check("-j7", (code, calls), (0, [started.replace("jobs=", "jobs=7"), "game "]))
    code, calls = run(root, [], {"CMAKE_BUILD_PARALLEL_LEVEL": "4"})
    check("CMAKE_BUILD_PARALLEL_LEVEL", (code, calls), (0, [started.replace("jobs=", "jobs=4"), "game "]))
    code, calls = run(root, ["-j", "many"])
    check("-j many", (code, calls), (2, []))

    code, calls = run(root, ["-j", "3"], script="test.sh")
    check("test.sh -j 3", (code, calls), (0, [f"cmake jobs=3 --build {build}", "ctest --output-on-failure -j 3 --timeout 600"]))
    code, calls = run(root, [], script="test.sh")
    check("test.sh", (code, calls), (0, [f"cmake jobs= --build {build}", "ctest --output-on-failure -j 15 --timeout 600"]))
    release = os.path.join(root, "build-release")
    code, calls = run(root, ["-j2", "--build-only"], script="bench.sh")
    check("bench.sh -j2 --build-only", (code, calls),
          (0, [f"cmake jobs=2 -S {root} -B {release} -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF",
               f"cmake jobs=2 --build {release}"]))

# What the real build's graph would build for the game's target.
inputs = subprocess.run(["ninja", "-C", BUILD, "-t", "inputs", "Brennmoor"], capture_output=True, text=True, check=True)
files = [line.strip().strip("'") for line in inputs.stdout.splitlines()]
root_dir = os.path.dirname(os.path.abspath(TOOLS))
unwanted = [f for f in files
            if f.startswith(("tests/", "bench/")) or f.startswith((os.path.join(root_dir, "tests") + "/",
                                                                 os.path.join(root_dir, "bench") + "/"))
            or "gtest" in f or "benchmark" in f]
check("test and benchmark inputs of the game's target", unwanted[:5], [])
for wanted in ("tools/data_pak", "tools/engine_pak", "tools/databuild"):
    if wanted not in files:
        print(f"the game's target does not reach {wanted}")
        failed += 1
sys.exit(1 if failed else 0)
