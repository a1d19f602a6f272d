#!/usr/bin/env python3
"""CI runs the plain tests, compiles the optimised build without running its benchmarks, then runs
the AddressSanitizer tests, and stops at the first failure."""
import os
import shutil
import subprocess
import sys
import tempfile

CI = sys.argv[1]

failed = 0
with tempfile.TemporaryDirectory() as d:
    os.makedirs(os.path.join(d, ".ci"))
    os.makedirs(os.path.join(d, "tools"))
    shutil.copy(CI, os.path.join(d, ".ci", "run"))
    log = os.path.join(d, "log.txt")
    stand_in = os.path.join(d, "tools", "test.sh")
    bench = os.path.join(d, "tools", "bench.sh")
    cases = (
        ("", 0, ["plain", "bench:--build-only", "asan"]),
        ("plain", 1, ["plain"]),
        ("bench", 1, ["plain", "bench:--build-only"]),
    )
    for failing, wanted_code, wanted_runs in cases:
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\necho "${1:-plain}" >> "%s"\n' % log)
            if failing == "plain":
                f.write('[ -z "$1" ] && exit 1\n')
        with open(bench, "w") as f:
            f.write('#!/bin/sh\necho "bench:$*" >> "%s"\n' % log)
            if failing == "bench":
                f.write('exit 1\n')
        os.chmod(stand_in, 0o755)
        os.chmod(bench, 0o755)
        if os.path.exists(log):
            os.remove(log)
        code = subprocess.run([os.path.join(d, ".ci", "run")]).returncode
        runs = open(log).read().split() if os.path.exists(log) else []
        if (code != 0) != (wanted_code != 0) or runs != wanted_runs:
            print(f"failing: {failing or 'none'}: exit {code}, runs {runs}; wanted {wanted_code} and {wanted_runs}")
            failed += 1
sys.exit(1 if failed else 0)
