#!/usr/bin/env bash
# Builds the engine and starts the editors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" "$root/build"
cd "$root/build/Source"
exec "$root/build/Source/Editor" "$@"
