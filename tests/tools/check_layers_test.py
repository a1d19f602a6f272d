#!/usr/bin/env python3
"""The layer check refuses cycles and links that point up or sideways, and passes a clean graph."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

CASES = [
    # (graph, expected exit code, text the output must hold)
    ("layer a\nlayer b\nlibrary a: X::X\nlibrary b: a\n", 0, "every link pointing down"),
    ("layer a\nlayer b\nlibrary a: b\nlibrary b: a\n", 1, "cycle"),
    ("layer a\nlayer b\nlayer c\nlibrary a: c\nlibrary b: a\nlibrary c: b\n", 1, "cycle"),
    ("layer a\nlayer b\nlibrary a: b\nlibrary b:\n", 1, "a higher layer"),
    ("layer a b\nlibrary a: b\nlibrary b:\n", 1, "its own layer"),
    ("layer a\nlibrary a:\nlibrary z: a\n", 1, "z has no layer"),
]

failed = 0
with tempfile.TemporaryDirectory() as d:
    for i, (graph, code, text) in enumerate(CASES):
        path = os.path.join(d, f"graph{i}.txt")
        with open(path, "w") as f:
            f.write(graph)
        out = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
        if out.returncode != code or text not in out.stdout:
            print(f"case {i}: exit {out.returncode}, output {out.stdout!r}; wanted {code} and {text!r}")
            failed += 1
sys.exit(1 if failed else 0)
