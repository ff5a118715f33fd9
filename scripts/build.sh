#!/usr/bin/env bash
# Sets the machine up (idempotent), builds the third-party libraries into the
# cache (once per version and recipe) and builds the project into ./build.
# Each stage says when it starts; the build shows ninja's own progress.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZRL_BUILD_DIR:-$root/build}

stage() { printf '== %s: %s\n' "$(date +%H:%M:%S)" "$*"; }

stage "machine set-up (first run: installs the toolchain, Wine and fonts)"
"$root/scripts/setup-machine.sh"
stage "third-party libraries from Debian's sources (first run: about 2 minutes; then cached)"
"$root/scripts/bootstrap-deps.sh"
stage "configure ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
stage "build (first run: several hundred steps)"
ninja -C "$build"
stage "build done: $build/zrlinstaller.exe"
