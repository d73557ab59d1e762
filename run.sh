#!/usr/bin/env bash
# Sets up what is missing, builds zarnith.exe and runs it (under Wine on Linux).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh windows
exec wine build/windows/zarnith.exe "$@"
