#!/usr/bin/env python3
"""Checks the libraries' link graph against the layer order.

The graph file (written by the top-level CMakeLists.txt) has "layer A B ..." lines, bottom first,
and "library NAME: DEP DEP ..." lines with each library's direct link dependencies. Every library
of ours must sit in exactly one layer and link only libraries of ours from lower layers; the graph
must have no cycle. Binaries named after --foundation-binaries must not load the window system or
the GPU libraries (ldd)."""
import subprocess
import sys


def read_graph(path):
    layers, deps = [], {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("layer "):
                layers.append(line[6:].split())
            elif line.startswith("library "):
                name, _, rest = line[8:].partition(":")
                deps[name.strip()] = rest.split()
    return layers, deps


def find_cycle(deps):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for d in deps.get(node, []):
            if d not in deps:
                continue
            if state.get(d) == 1:
                return stack[stack.index(d):] + [d]
            if not state.get(d):
                found = visit(d)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in deps:
        if not state.get(node):
            found = visit(node)
            if found:
                return found
    return None


def check_graph(layers, deps):
    errors = []
    level = {}
    for i, layer in enumerate(layers):
        for lib in layer:
            if lib in level:
                errors.append(f"{lib} stands in two layers")
            level[lib] = i
    for lib in deps:
        if lib not in level:
            errors.append(f"{lib} has no layer: add it to KV_LAYERS")
    for lib in level:
        if lib not in deps:
            errors.append(f"layer names {lib}, which is not a library")
    cycle = find_cycle(deps)
    if cycle:
        errors.append("cycle: " + " -> ".join(cycle))
    for lib, ds in deps.items():
        for d in ds:
            if d not in deps or lib not in level or d not in level:
                continue
            if level[d] >= level[lib]:
                where = "its own layer" if level[d] == level[lib] else "a higher layer"
                errors.append(f"{lib} links {d}, which stands in {where}")
    return errors


FORBIDDEN = ("libSDL2", "libGL.", "libGLX", "libEGL", "libOpenGL", "libGLdispatch")


def check_binaries(paths):
    errors = []
    for path in paths:
        out = subprocess.run(["ldd", path], capture_output=True, text=True)
        if out.returncode != 0:
            errors.append(f"ldd {path} failed: {out.stderr.strip()}")
            continue
        for line in out.stdout.splitlines():
            if any(lib in line for lib in FORBIDDEN):
                errors.append(f"{path} loads {line.split()[0]}")
    return errors


def main(argv):
    if len(argv) < 2:
        print("usage: check_layers.py GRAPH [--foundation-binaries FILE...]", file=sys.stderr)
        return 2
    layers, deps = read_graph(argv[1])
    errors = check_graph(layers, deps)
    if "--foundation-binaries" in argv:
        errors += check_binaries(argv[argv.index("--foundation-binaries") + 1:])
    for e in errors:
        print(e)
    if errors:
        return 1
    print(f"{len(deps)} libraries in {len(layers)} layers, every link pointing down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
