#!/usr/bin/env bash
# Prints every benchmark ratio of the project with its target, measured side by side.
# Usage: bench/run-benchmarks.sh [WINDOWS_BUILD]   (after scripts/build.sh all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/native
windows=${1:-$root/build/windows}
echo "== native (in-memory machine)"
"$native/bench/refresh_bench"
"$native/bench/roster_bench"
if [ -x "$native/bench/posix_bench" ]; then
    echo "== native (the Linux machine)"
    "$native/bench/posix_bench" "$native/standins"
    "$native/bench/queue_bench" "$native/standins"
fi
if [ -x "$native/bench/qt_startup_bench" ]; then
    "$native/bench/qt_startup_bench" "$native/bench/qt_zarnith_window" \
        "$native/bench/qt_bare_window" "$native/standins" "$root/demo" 2>/dev/null
fi
. "$root/tests/wine/wine-env.sh"
wine_env_up
echo "== under Wine"
# Map files made from outside: Wine makes them a hundred times slower.
maps="$WINEPREFIX/drive_c/bench-maps"
for n in 50000 25000; do
    mkdir -p "$maps/$n"
    (cd "$maps/$n" && seq 0 $((n - 1)) | awk '{ printf "map%d_%d.map\n", ($1 * 2654435761) % 1000003, $1 }' | xargs touch)
done
wine "$windows/bench/refresh_bench.exe" 'C:\bench-maps\50000' 'C:\bench-maps\25000'
wine "$windows/bench/win_bench.exe" "$(winepath -w "$windows/standins")"
wine "$windows/bench/capture_bench.exe" "$(winepath -w "$windows/standins")"
key='HKCU\Software\Zarnith\Program Locations'
game="$WINEPREFIX/drive_c/Games/Quake3"
mkdir -p "$game"
for exe in quake3 q3map bspc; do
    cp "$windows/standins/$exe.exe" "$game/"
    wine reg add "$key" /v "$exe" /t REG_SZ /d "C:\\Games\\Quake3\\$exe.exe" /f >/dev/null
done
wine "$windows/bench/startup_bench.exe" "$(winepath -w "$windows/zarnith.exe")" \
    "$(winepath -w "$windows/bench/bare_window.exe")"
# The game's bots from OpenArena's real archives (Debian's openarena-data), linked into a
# game folder's baseoa, against a game folder whose baseoa holds no archive.
oa=/usr/share/games/openarena/baseoa
if ls "$oa"/*.pk3 >/dev/null 2>&1; then
    for g in OA OA-bare; do
        mkdir -p "$WINEPREFIX/drive_c/Games/$g/baseoa"
        cp "$windows/standins/quake3.exe" "$WINEPREFIX/drive_c/Games/$g/openarena.exe"
    done
    ln -sf "$oa"/*.pk3 "$WINEPREFIX/drive_c/Games/OA/baseoa/"
    wine "$windows/bench/roster_startup_bench.exe" "$(winepath -w "$windows/zarnith.exe")" \
        'C:\Games\OA\openarena.exe' 'C:\Games\OA-bare\openarena.exe'
else
    echo "bot roster at start-up: skipped, no .pk3 in $oa (openarena-data)"
fi
