#!/usr/bin/env bash
# zarnith.exe's look under Wine at several system DPIs: at each one the window's layout is
# checked against the model's, scaled to that DPI, and every tab page is photographed.
#   tests/e2e/run-look.sh <windows build dir>
#   ZARNITH_LOOK_SHOTS  folder for the screenshots (default: <build dir>/tests/e2e/look)
#   ZARNITH_LOOK_DPIS   the DPIs to look at (default: "96 120 144")
#   ZARNITH_LOOK_COMPILERS  the map compilers whose pages are looked at (default: "q3map q3map2";
#                       q3map2's shots are named q3map2-<dpi>-dpi-…)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-look.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
checker="$build/tests/e2e/layout_check.exe"
shots=${ZARNITH_LOOK_SHOTS:-$build/tests/e2e/look}
dpis=${ZARNITH_LOOK_DPIS:-96 120 144}
compilers=${ZARNITH_LOOK_COMPILERS:-q3map q3map2}
for f in "$exe" "$driver" "$checker" "$build"/standins/{quake3,q3map,bspc}.exe; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done
mkdir -p "$shots"

# Wine scales an unaware program's fonts all the same, so only the embedded manifest shows
# that Windows will not stretch the window as a bitmap.
grep -aq '<dpiAware[^>]*>true</dpiAware>' "$exe" ||
    { echo "look: FAIL: zarnith.exe declares no DPI awareness" >&2; exit 1; }

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up

failures=0
fail() {
    echo "look: FAIL: $*" >&2
    failures=$((failures + 1))
}
drive() { wine "$driver" "$@" | tr -d '\r'; }

game="$WINEPREFIX/drive_c/Games/Quake 3"
mkdir -p "$game/baseq3/maps"
for tool in quake3 q3map bspc; do cp "$build/standins/$tool.exe" "$game/$tool.exe"; done
# q3map2 is the same stand-in under q3map2's name: the pages follow the name.
cp "$build/standins/q3map.exe" "$game/q3map2.exe"
for m in castle.map dm1.map dm2.map ctf1.map arena.bsp; do echo "// $m" >"$game/baseq3/maps/$m"; done
# Data folders for the Settings page's choice: a mod's with maps, one with an archive only.
mkdir -p "$game/mymod/maps" "$game/missionpack"
echo "// pak" >"$game/missionpack/pak0.pk3"
key='HKCU\Software\Zarnith\Program Locations'
for tool in quake3 q3map bspc; do
    wine reg add "$key" /v "$tool" /t REG_SZ /d "C:\\Games\\Quake 3\\$tool.exe" /f >/dev/null 2>&1 ||
        { echo "look: cannot seed the registry" >&2; exit 1; }
done

# The window's outer rectangle on the screen, as "WxH+X+Y", for cropping.
window_geometry() {
    wine "$checker" --where 2>/dev/null | tr -d '\r'
}

for compiler in $compilers; do
prefix=
[ "$compiler" = q3map ] || prefix="$compiler-"
wine reg add "$key" /v q3map /t REG_SZ /d "C:\\Games\\Quake 3\\$compiler.exe" /f >/dev/null 2>&1 ||
    { echo "look: cannot seed the registry" >&2; exit 1; }
for dpi in $dpis; do
    wine_env_dpi "$dpi"
    timeout 120 wine "$exe" &
    app=$!
    if ! drive wait-window "Zarnith - (no map)" 20000; then
        fail "$dpi DPI: the window did not come up"
        kill "$app" 2>/dev/null || true
        wait "$app" || true
        continue
    fi
    wine "$checker" --dpi "$dpi" | tr -d '\r' | sed "s/^/[$dpi] /" || fail "$dpi DPI: the layout"
    geometry=$(window_geometry) || geometry=
    n=0
    for tab in Bsp Vis Light Bspc "Launch Options" Settings About; do
        n=$((n + 1))
        drive tab "$tab" || fail "$dpi DPI: tab $tab"
        sleep 0.3
        shot="$shots/$prefix$dpi-dpi-$n-${tab// /-}.png"
        if [ -n "$geometry" ]; then
            import -window root -crop "$geometry" +repage "$shot" || fail "screenshot $shot"
        else
            import -window root "$shot" || fail "screenshot $shot"
        fi
    done
    # A switch's tip shows over it, enabled (-threads works in every mode) or not (the
    # rest wait for Custom).
    drive tab Bsp || fail "$dpi DPI: tab Bsp"
    tips="chkBsp(18) chkBsp(5)"
    [ "$compiler" = q3map ] || tips="chkBsp(37) chkBsp(20)"
    for control in $tips; do
        drive script <<EOF || fail "$dpi DPI: the tip of $control"
hover $control
let tip tip-of $control
wait tooltip = \$tip
EOF
    done
    import -window root "$shots/$prefix$dpi-dpi-8-tooltip.png" || fail "screenshot of the tip"
    # The preset list with a built-in preset applied, then changed on its page: the line
    # under the list names it so.
    drive select lstPreset "Test (built in)" || fail "$dpi DPI: select the Test preset"
    drive tab Vis || fail "$dpi DPI: tab Vis"
    change="chkVis(4)"
    [ "$compiler" = q3map ] || change="chkVis(12)"
    drive click "$change" || fail "$dpi DPI: click $change"
    # The pointer left where the last tip showed would raise the tip of the Vis page's
    # switch under it: it rests on the list, which has none.
    drive script <<EOF || fail "$dpi DPI: the preset shown as changed"
wait text lblPresetState = In use: Test (changed)
hover lstPreset
EOF
    sleep 0.3
    if [ -n "$geometry" ]; then
        import -window root -crop "$geometry" +repage "$shots/$prefix$dpi-dpi-9-preset.png" ||
            fail "screenshot of the preset list"
    fi
    drive close || fail "$dpi DPI: close"
    status=0
    wait "$app" || status=$?
    [ "$status" = 0 ] || fail "$dpi DPI: zarnith.exe ended with status $status (124: it did not end)"
done
done

if [ "$failures" != 0 ]; then
    echo "look: $failures failures; screenshots in $shots" >&2
    exit 1
fi
echo "look: ok at $dpis DPI with $compilers; screenshots in $shots"
