#!/usr/bin/env bash
# The strip of a direct build on the real window under Wine, at several system DPIs: while a
# console stage runs with its output captured, its label shows its time and the time the
# map's last finished build took ("(last ...)"), and the line under the labels shows the
# stage's latest line of output; the strip is photographed then. After the build the label
# reads as always, the line is empty, and the stored time is the new one.
#   tests/e2e/run-strip.sh <windows build dir>
#   ZARNITH_STRIP_SHOTS  folder for the screenshots (default: <build dir>/tests/e2e/strip)
#   ZARNITH_STRIP_DPIS   the DPIs to look at (default: "96 120 144")
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-strip.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
checker="$build/tests/e2e/layout_check.exe"
standins="$build/standins"
shots=${ZARNITH_STRIP_SHOTS:-$build/tests/e2e/strip}
dpis=${ZARNITH_STRIP_DPIS:-96 120 144}
for f in "$exe" "$driver" "$checker" "$standins"/quake3.exe "$standins"/console/q3map.exe; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done
mkdir -p "$shots"

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up
# shellcheck source=lib.sh
source "$here/lib.sh"

# The window at 144 DPI is taller than the usual desktop.
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768 /f \
    >/dev/null 2>&1

game="$WINEPREFIX/drive_c/Games/Quake3"
log="$game/e2e.log"
mkdir -p "$game/baseq3/maps"
cp "$standins/quake3.exe" "$game/quake3.exe"
cp "$standins/console/q3map.exe" "$game/q3map.exe"
cp "$standins/console/q3map.exe" "$game/bspc.exe"
echo "// a" >"$game/baseq3/maps/a.map"
printf 'log=e2e.log\nms=0\n' >"$game/quake3.cfg"
# Four seconds of progress lines, one every 300 ms, as a tool tells its progress.
tail='writing the drawsurfaces of every brush model'
printf 'log=e2e.log\nms=4000\nlines-every=300\nline-tail=%s\n' "$tail" >"$game/q3map.cfg"
times='HKCU\Software\Zarnith\Times'

# The stored time of a's Bsp, as reg prints it.
stored_bsp() {
    wine reg query "$times" /v "a Bsp" 2>/dev/null | tr -d '\r' |
        awk '$1 == "a" && $2 == "Bsp" { print $3 ":" $4 }'
}

for dpi in $dpis; do
    wine_env_dpi "$dpi"
    # Each round from the factory settings, with the locations.
    wine reg delete 'HKCU\Software\Zarnith' /f >/dev/null 2>&1 || true
    seed_locations
    # The last finished build of a took 1 min 40 s in Bsp.
    wine reg add "$times" /v "a Bsp" /t REG_SZ /d 100000 /f >/dev/null 2>&1 ||
        fail "the registry took no stage time"
    start_app
    drive_script "$dpi DPI: start" <<'EOF'
wait-window "Zarnith - (no map)"
select lstMap a
wait caption = "Zarnith - a"
click optVis(0)
click optLight(0)
click optBspc(0)
tab Settings
click optWindow(1)
tab "Launch Options"
click chkLaunch(0)
EOF
    drive_script "$dpi DPI: running" <<EOF
post-click cmdZarnith(0)
wait visible cmdCancel = 1
wait text lblCompile(0) ~ ^Bsp 00:00:[0-9]{2} \\(last 00:01:40\\)\$
wait caption ~ "^Zarnith - a: Bsp [0-9]%\$"
wait text lblOutput ~ "^line [0-9]+ $tail\$"
text lblCompile(1) = "Vis N/A"
EOF
    # The window at the direct build's height, laid out as the model says.
    wine "$checker" --dpi "$dpi" --direct-build | tr -d '\r' | sed "s/^/[$dpi] /" ||
        fail "$dpi DPI: the layout during the build"
    # The window's height changed at Build: its place is read again.
    geometry=$(wine "$checker" --where 2>/dev/null | tr -d '\r') || geometry=
    shot="$shots/$dpi-dpi-running.png"
    if [ -n "$geometry" ]; then
        import -window root -crop "$geometry" +repage "$shot" || fail "screenshot $shot"
    else
        import -window root "$shot" || fail "screenshot $shot"
    fi
    drive_script "$dpi DPI: after" <<'EOF'
wait visible cmdZarnith(0) = 1
text lblCompile(0) ~ ^Bsp 00:00:[0-9]{2}$
text lblOutput = ""
close
EOF
    wait_app "$dpi DPI: close"
    # Replaced by this build's time, in milliseconds.
    got=$(stored_bsp)
    [[ "$got" =~ ^REG_SZ:[0-9]+$ && "$got" != REG_SZ:100000 ]] ||
        fail "$dpi DPI: the stored Bsp time is '$got', not this build's"
done

# Light whose output says how far it has got, as q3map2 prints it: two phases of 2 s each,
# the second (the lightmaps) counted far heavier; the percentage shows beside the time and in
# the title. At the last DPI, with the taskbar button told too (harmless where Wine has none).
printf 'log=e2e.log\nms=4000\npacifier=TraceGrid,TraceLtm\n' >"$game/q3map.cfg"
echo "// a" >"$game/baseq3/maps/a.bsp"
wine reg delete 'HKCU\Software\Zarnith' /f >/dev/null 2>&1 || true
seed_locations
start_app
drive_script "progress: start" <<'EOF'
wait-window "Zarnith - (no map)"
click optBsp(0)
click optVis(0)
click optBspc(0)
select lstMap a
wait caption = "Zarnith - a"
tab Settings
click optWindow(1)
tab "Launch Options"
click chkLaunch(0)
EOF
drive_script "progress: running" <<'EOF'
post-click cmdZarnith(0)
wait text lblCompile(2) ~ ^Light 00:00:0[0-9] [1-9][0-9]?%$
wait caption ~ "^Zarnith - a: Light [1-9][0-9]?%$"
EOF
shot "progress-running"
drive_script "progress: after" <<'EOF'
wait visible cmdZarnith(0) = 1
wait caption = "Zarnith - a"
text lblCompile(2) ~ ^Light 00:00:0[0-9]$
close
EOF
wait_app "progress: close"
echo "e2e strip: ok at $dpis DPI; screenshots in $shots"
