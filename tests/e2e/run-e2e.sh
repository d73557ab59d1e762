#!/usr/bin/env bash
# zarnith.exe under Wine, driven from outside in a Wine prefix of its own: what a scenario
# cannot say (the common dialog's own title and proposed name, the real close box, the
# game's window shown, not minimized, the time labels, the command interpreter running the
# batch file, the keyboard's Tab order and mnemonics) and a screenshot of every page for
# people.
#   tests/e2e/run-e2e.sh <windows build dir>
#   ZARNITH_SHOTS        folder for the screenshots (default: <build dir>/tests/e2e/shots)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-e2e.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
shots=${ZARNITH_SHOTS:-$build/tests/e2e/shots}
for f in "$exe" "$driver" "$build"/standins/{quake3,q3map,bspc}.exe; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done
mkdir -p "$shots"

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up

# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=cases.sh
source "$here/cases.sh"

game="$WINEPREFIX/drive_c/Games/Quake 3"
mkdir -p "$game/baseq3/maps"
for tool in quake3 q3map bspc; do cp "$build/standins/$tool.exe" "$game/$tool.exe"; done
for m in a.map b.map c.bsp 100%.map; do echo "// $m" >"$game/baseq3/maps/$m"; done
log="$game/e2e.log"

started=$SECONDS
first_run
choices_kept
pages
direct_build
batch_build
batch_cancel
keyboard
echo "e2e: ok in $((SECONDS - started)) s after the prefix; screenshots in $shots"
