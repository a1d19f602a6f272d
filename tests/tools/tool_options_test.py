#!/usr/bin/env python3
"""Every tool of the build answers --help with its usage (exit 0) and a wrong command line with its
usage (exit 2): an unknown option, missing operands, an operand or an option's value that looks
like an option. Each runs in an empty folder, which must stay without anything named like an
option (a tool once made a folder "--help" full of images).
Arguments: the tools' programs."""
import os
import subprocess
import sys
import tempfile

TOOLS = sys.argv[1:]

# Operands a tool takes, in order (names only: every case stops at the command line).
OPERANDS = {
    "pak": ["list", "x.pak"],
    "image": ["a.png", "b.gfx"],
    "shaderpack": ["a.desc", "b.shader"],
    "fontbuild": ["a.ttf", "b.font"],
    "palette": ["a.gfx"],
    "fximages": ["out"],
    "guiskin": ["out"],
    "databuild": ["src", "work", "data.pak"],
    "worldgen": ["land/world.txt", "out"],
    "dataserver": [],
}
# An option of the tool that takes a value.
VALUE_OPTION = {
    "pak": "--key", "image": "--type", "shaderpack": "--validator", "fontbuild": "--height",
    "databuild": "--depfile", "worldgen": "--data", "dataserver": "--root",
}

failed = 0


def fail(message):
    global failed
    print(message)
    failed += 1


for tool in TOOLS:
    name = os.path.basename(tool)
    if name not in OPERANDS:
        fail(f"{name}: no row in this test's table")
        continue
    ops = OPERANDS[name]
    cases = [
        ("help", ["--help"], 0),
        ("short help", ["-h"], 0),
        ("help after operands", ops + ["--help"], 0),
        ("unknown option", ops + ["--no-such-option"], 2),
        ("nothing", [], 2),
        ("an operand too few", ops[:-1], 2),
        ("an operand too many", ops + ["extra", "more", "still more"], 2),
        ("an option as the last operand", ops[:-1] + ["--out"], 2),
        ("a single-dash operand", ops[:-1] + ["-o"], 2),
    ]
    if name in VALUE_OPTION:
        cases.append(("an option without its value", ops + [VALUE_OPTION[name]], 2))
        cases.append(("an option as a value", ops + [VALUE_OPTION[name], "--help-me"], 2))
    for what, args, wanted in cases:
        with tempfile.TemporaryDirectory() as d:
            out = subprocess.run([tool] + args, cwd=d, capture_output=True, text=True, timeout=60)
            where = f"{name} {' '.join(args)!r} ({what})"
            if out.returncode != wanted:
                fail(f"{where}: exit {out.returncode}, wanted {wanted}\n{out.stdout}{out.stderr}")
            text = out.stdout if wanted == 0 else out.stderr
            if "usage:" not in text or name not in text:
                fail(f"{where}: no usage on {'standard output' if wanted == 0 else 'standard error'}:\n{out.stdout}{out.stderr}")
            if wanted == 0 and out.stderr:
                fail(f"{where}: help wrote to standard error: {out.stderr}")
            made = os.listdir(d)
            if made:
                fail(f"{where}: the tool made {made}")
sys.exit(1 if failed else 0)
