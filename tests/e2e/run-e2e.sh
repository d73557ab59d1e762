#!/usr/bin/env bash
# zarnith.exe under Wine, driven from outside: a seeded game folder and registry, every
# tab page shown and photographed, a map picked, the window closed.
#   tests/e2e/run-e2e.sh <windows build dir>
#   ZARNITH_SHOTS  folder for the screenshots (default: <build dir>/tests/e2e/shots)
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

fail() {
    echo "e2e: FAIL: $*" >&2
    exit 1
}
drive() { wine "$driver" "$@" | tr -d '\r'; }
expect() {  # expect <what> <wanted> <driver command...>
    local what=$1 wanted=$2 got
    shift 2
    got=$(drive "$@") || fail "$what: driver failed"
    [ "$got" = "$wanted" ] || fail "$what: wanted '$wanted', got '$got'"
}

game="$WINEPREFIX/drive_c/Games/Quake 3"
mkdir -p "$game/baseq3/maps"
for tool in quake3 q3map bspc; do cp "$build/standins/$tool.exe" "$game/$tool.exe"; done
for m in a.map b.map c.bsp; do echo "// $m" >"$game/baseq3/maps/$m"; done
key='HKCU\Software\Zarnith\Program Locations'
for tool in quake3 q3map bspc; do
    wine reg add "$key" /v "$tool" /t REG_SZ /d "C:\\Games\\Quake 3\\$tool.exe" /f >/dev/null 2>&1 ||
        fail "cannot seed the registry"
done

timeout 120 wine "$exe" &
app=$!

drive wait-window "Zarnith - (no map)" 20000 || fail "the window did not come up"
expect "the start-up page" 1 visible "picTab(7)"

# Each tab shows its own page and only that one.
n=0
for tab in Bsp Vis Light Bspc "Launch Options" Settings About; do
    n=$((n + 1))
    drive tab "$tab" || fail "tab $tab"
    for page in 1 2 3 4 5 6 7; do
        wanted=0
        [ "$page" = "$n" ] && wanted=1
        expect "page $page with tab $tab" "$wanted" visible "picTab($page)"
    done
    sleep 0.3
    import -window root "$shots/$n-${tab// /-}.png" || fail "screenshot of $tab"
done

expect "the game path on the Settings page" 'C:\Games\Quake 3\quake3.exe' text "txtPath(0)"
drive select lstMap a || fail "selecting map a"
expect "the caption after picking a map" "Zarnith - a" caption
expect "the selection" a text lstMap

drive close || fail "close"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "zarnith.exe ended with status $status (124: it did not end)"
echo "e2e: ok; screenshots in $shots"
