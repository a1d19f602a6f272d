#!/usr/bin/env python3
"""The FBX reader library takes the engine's code from the program that loads it: every engine
symbol it leaves undefined must be exported by each program that imports FBX, or loading it
there fails (and FBX import with it).
Usage: library_resolves.py LIBRARY PROGRAM..."""
import subprocess
import sys


def symbols(path, flag):
    out = subprocess.run(["nm", "-D", flag, path], capture_output=True, text=True, check=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = {s for s in symbols(argv[1], "--undefined-only") if "2KV" in s}
    if not wanted:
        print("the library names no engine symbol: nothing to check", file=sys.stderr)
        return 1
    failed = False
    for program in argv[2:]:
        missing = sorted(wanted - symbols(program, "--defined-only"))
        for s in missing:
            print(f"{program} does not export {s}")
        failed = failed or bool(missing)
    if not failed:
        print(f"{len(wanted)} engine symbols, exported by {len(argv) - 2} programs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
