#!/usr/bin/env bash
# Sets up what is missing, builds zarnith.exe and runs it (under Wine on Linux).
#   ./run.sh          your own Wine prefix; the first run asks for the game's programs
#   ./run.sh --demo   a demo game folder with stand-in programs, in a prefix of its own
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh windows
if [ "${1:-}" = --demo ]; then
    exec scripts/demo.sh build/windows
fi
exec wine build/windows/zarnith.exe "$@"
