#!/usr/bin/env bash
# Opens Zarnith on a demo game folder: the stand-in game and compilers and two sample maps,
# in a Wine prefix of its own (never the user's), with the program locations seeded.
# Usage: scripts/demo.sh <windows build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
export WINEPREFIX=${ZARNITH_DEMO_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zarnith-demo/prefix}
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
    echo "The demo opens a window: run it on a desktop, or under xvfb-run." >&2
    exit 1
fi
# shellcheck source=wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
wine_prefix_prepare
game="$WINEPREFIX/drive_c/Zarnith Demo/Quake3"
mkdir -p "$game/baseq3/maps"
for exe in quake3 q3map bspc; do cp "$build/standins/$exe.exe" "$game/"; done
# Run times long enough to watch the stage timers count.
printf 'log=standins.log\nms=2500,1500,2000\n' >"$game/q3map.cfg"
printf 'log=standins.log\nms=1500\n' >"$game/bspc.cfg"
printf 'log=standins.log\nms=5000\n' >"$game/quake3.cfg"
rm -f "$game"/*.count
cp "$root"/demo/*.map "$game/baseq3/maps/"
key='HKCU\Software\Zarnith\Program Locations'
for exe in quake3 q3map bspc; do
    wine reg add "$key" /v "$exe" /t REG_SZ /d "C:\\Zarnith Demo\\Quake3\\$exe.exe" /f >/dev/null
done
echo "Demo game folder: $game (the stand-ins log to standins.log there)"
exec wine "$build/zarnith.exe"
