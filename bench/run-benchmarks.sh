#!/usr/bin/env bash
# Prints every benchmark ratio of the project with its target, measured side by side.
# Usage: bench/run-benchmarks.sh [WINDOWS_BUILD]   (after scripts/build.sh all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/native
windows=${1:-$root/build/windows}
echo "== native (in-memory machine)"
"$native/bench/refresh_bench"
. "$root/tests/wine/wine-env.sh"
wine_env_up
echo "== under Wine"
wine "$windows/bench/refresh_bench.exe"
wine "$windows/bench/win_bench.exe" "$(winepath -w "$windows/standins")"
key='HKCU\Software\Zarnith\Program Locations'
game="$WINEPREFIX/drive_c/Games/Quake3"
mkdir -p "$game"
for exe in quake3 q3map bspc; do
    cp "$windows/standins/$exe.exe" "$game/"
    wine reg add "$key" /v "$exe" /t REG_SZ /d "C:\\Games\\Quake3\\$exe.exe" /f >/dev/null
done
wine "$windows/bench/startup_bench.exe" "$(winepath -w "$windows/zarnith.exe")" \
    "$(winepath -w "$windows/bench/bare_window.exe")"
