#!/usr/bin/env bash
# Sets up and builds (each stage printed as it starts), then runs a silent
# install of the carried installer in a fresh Wine prefix and reports what it did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZRL_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
printf '== %s: %s\n' "$(date +%H:%M:%S)" "silent install of $build/zrlinstaller.exe in a fresh Wine prefix"
exec python3 "$root/scripts/demo.py" "$build"
