#!/usr/bin/env bash
# Builds the native tree (core, zarnith-sim, tests) and the Windows tree (zarnith.exe,
# stand-ins, Windows tests). Usage: scripts/build.sh [native|windows|all]
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=$(nproc)
if [ "$what" = native ] || [ "$what" = all ]; then
    cmake --preset native >/dev/null
    cmake --build --preset native -j "$jobs"
fi
if [ "$what" = windows ] || [ "$what" = all ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs"
fi
