#!/usr/bin/env bash
# Opens the Linux Zarnith on a demo game folder: the native stand-in game and compilers and
# two sample maps, with settings of the demo's own (never yours), the program locations and
# the game folder seeded into its settings file as Zarnith keeps them.
# Usage: scripts/native-demo.sh <native build folder> [--seed]   (--seed: seed, do not open)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
demo=${ZARNITH_DEMO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/zarnith-demo/native}
game="$demo/Quake3"
config="$demo/config"
if [ "${2:-}" != --seed ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
    [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "The demo opens a window: run it on a desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
mkdir -p "$game/baseq3/maps" "$config/Zarnith"
for exe in q3map bspc; do cp "$build/standins/$exe" "$game/"; done
# The game shows a window while it runs, as the real one does.
cp "$build/standins/window/quake3" "$game/"
# Run times long enough to watch the stage timers count.
printf 'log=standins.log\nms=2000\n' >"$game/q3map.cfg"
printf 'log=standins.log\nms=1500\n' >"$game/bspc.cfg"
printf 'log=standins.log\nms=5000\n' >"$game/quake3.cfg"
cp "$root"/demo/*.map "$game/baseq3/maps/"

# The INI file of QSettings: a key below Software\Zarnith is a section, blanks in names are
# %20, a text in quotes with \ and " escaped. The demo's other settings stay as they are.
ini() {
    local text=${1//\\/\\\\}
    printf '"%s"' "${text//\"/\\\"}"
}
file="$config/Zarnith/Zarnith.conf"
seeded=$(
    printf '[Program%%20Locations]\n'
    for exe in quake3 q3map bspc; do printf '%s=%s\n' "$exe" "$(ini "$game/$exe")"; done
    printf 'game%%20folder=%s\n' "$(ini "$game")"
)
touch "$file"
# Through the environment: awk -v would take the escapes out of the text.
SEEDED=$seeded awk '
    BEGIN { seeded = ENVIRON["SEEDED"] }
    /^\[/ { inside = ($0 == "[Program%20Locations]") }
    inside && /^\[/ { print seeded; done = 1; next }
    inside && /^(quake3|q3map|bspc|game%20folder)=/ { next }
    { print }
    END { if (!done) print seeded }
' "$file" >"$file.new"
mv "$file.new" "$file"
echo "Demo game folder: $game (the stand-ins log to standins.log there)"
[ "${2:-}" != --seed ] || exit 0
XDG_CONFIG_HOME=$config exec "$build/zarnith"
