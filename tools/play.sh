#!/usr/bin/env bash
# Builds the engine and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" "$root/build"
game="$root/build/Source/Brennmoor"
if [ ! -x "$game" ]; then
  echo "The engine's foundation builds, but there is no game to start yet."
  exit 0
fi
cd "$root/build/Source"
exec "$game" "$@"
