#!/usr/bin/env bash
# zarnith.exe under Wine, end to end: a direct build with the compile window hidden leaves
# the exact build log (a console stand-in's known output and exit status, and 50 MB from
# another) and, before the game starts, the box naming the stages that failed and asking
# for the game. Then a leaking map with the compile window shown, its tools' output unread:
# the leak is named from its trace and the game is not started on the answer No.
#   tests/e2e/run-buildlog.sh <windows build dir>
#   ZARNITH_REAL_TOOLS  a folder holding the real q3map.exe (and bspc.exe, if at hand): the
#                       leaking build then runs them on tests/e2e/maps/leak.map
#   ZARNITH_SHOTS       a folder for a screenshot of the leaking build's report box
set -euo pipefail

real=${ZARNITH_REAL_TOOLS:-}
[ -z "$real" ] || [ -f "$real/q3map.exe" ] || { echo "no q3map.exe in $real" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-buildlog.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
msgbox="$build/tests/e2e/msgbox_text.exe"
for f in "$exe" "$driver" "$msgbox" "$build"/standins/console/{q3map,bspc}.exe \
    "$build/standins/quake3.exe"; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up
# shellcheck source=lib.sh
source "$here/lib.sh"

game="$WINEPREFIX/drive_c/Games/Quake3"
mkdir -p "$game/baseq3/maps"
cp "$build/standins/console/q3map.exe" "$build/standins/console/bspc.exe" \
    "$build/standins/quake3.exe" "$game/"
echo '// a' >"$game/baseq3/maps/a.map"
log="$game/e2e.log"
q3map_out=$'leak test\r\n**************\r\n******* leaked *******\r\n**************\r\n'
printf '%s' "$q3map_out" >"$game/q3map-out.txt"
printf 'bspc says\r\n' >"$game/bspc-out.txt"
big=$((50 << 20))
# What the report says under a leak.
leak_why='    Why: The map is open to the void somewhere: an entity can be reached from outside through a gap, so the tool cannot tell the inside from the outside.
    What to do: Load the map'"'"'s .lin file in the editor as its pointfile: its line runs from an entity out through the gap. Close the gap with structural brushes, then build again.'
printf 'stdout=q3map-out.txt\n' >"$game/q3map.cfg"
printf 'stdout=bspc-out.txt\nstdout-bytes=%s\nexit=1\n' "$big" >"$game/bspc.cfg"
printf 'log=e2e.log\nms=30000\n' >"$game/quake3.cfg"
seed_locations

start_app
drive_script "build" <<'EOF'
wait-window "Zarnith - (no map)"
tab Settings
click optBatch(1)
click optWindow(1)
click optVis(0)
click optLight(0)
select lstMap a
wait caption = "Zarnith - a"
post-click cmdZarnith(0)
wait window Zarnith = 1
window "Quake 3" = 0
EOF
box=$(timeout 60 wine "$msgbox" Zarnith 30000 yes | tr -d '\r') || fail "no report box"
# The box quotes bspc's last line: the last of its generated 64-byte lines.
last=$((big / 64 - 1))
last_line=$(printf '%010d ' "$last")
for i in $(seq 0 50); do last_line+=$(printf "\\$(printf '%03o' $((97 + (last + i) % 26)))"); done
wanted='YesNoDefaultNo
The build went on, but these stages failed:
Bsp: the map leaked; the leak'"'"'s trace is in a.lin
'"$leak_why"'
Bspc: ended with exit status 1: '"$last_line"'

Bspc failed because the map leaked: a map that leaks gets no portal file, which Vis needs, and Bspc stops at the leak. Seal the leak, then build again.

What they wrote is in the build log:
C:\Games\Quake3\baseq3\maps\a.log

Start the game anyway?'
[ "$box" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$box") >&2; fail "the report box"; }
drive_script "the game after the box" <<'EOF'
wait window "Quake 3" = 1
close-title "Quake 3"
close
EOF
wait_app "closing"

# The log: Zarnith's lines around each tool's bytes, exactly; the 50 MB as generated.
bsp='"C:\Games\Quake3\q3map.exe" "C:\Games\Quake3\baseq3\maps\a.map"'
bspc='"C:\Games\Quake3\bspc.exe" -bsp2aas "C:\Games\Quake3\baseq3\maps\a.bsp" -noverbose'
head=$(printf 'Bsp: %s\r\n%sBsp: exit status 0, 00:00:00\r\nBspc: %s\r\nbspc says\r\nx' \
    "$bsp" "$q3map_out" "$bspc")
head=${head%x}
file="$game/baseq3/maps/a.log"
[ -f "$file" ] || fail "no build log"
cmp -n ${#head} "$file" <(printf '%s' "$head") || fail "the log's first stage and lines"
size=$(stat -c %s "$file")
tail_line=$(tail -c +$((${#head} + big + 1)) "$file")
[[ "$tail_line" =~ ^Bspc:\ exit\ status\ 1,\ [0-9]{2}:[0-9]{2}:[0-9]{2}$'\r'$ ]] ||
    fail "the log's last line: $tail_line"
[ "$size" = $((${#head} + big + ${#tail_line} + 1)) ] || fail "the log's size $size"
# cmp skips and bounds the bytes itself: a pipe through head would let tail die of SIGPIPE.
cmp -i "${#head}:0" -n "$big" "$file" <(
    awk -v n=$((big / 64)) 'BEGIN {
        a = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
        for (k = 0; k < n; k++) printf "%010d %s\r\n", k, substr(a, k % 26 + 1, 51) }') ||
    fail "the 50 MB in the log"

# The leaking map with the factory's "Show compile window", the stand-ins doing what the real
# q3map and bspc do on a leak: Bsp writes a.bsp and a.lin and ends with 0; Vis, with no portal
# file to work on, is not run; Light runs; bspc fails and leaves its bspc.log in its current
# folder.
rm -f "$game/q3map.count" "$game/baseq3/maps/a.lin" "$log"
# The stand-ins log each start with its current folder; real tools log nothing.
logged=3
if [ -n "$real" ]; then
    cp "$real/q3map.exe" "$game/"
    rm -f "$game/q3map.cfg"
    cp "$here/maps/leak.map" "$game/baseq3/maps/a.map"
    # q3map stops at once without a shader list, even an empty one.
    mkdir -p "$game/baseq3/scripts"
    : >"$game/baseq3/scripts/shaderlist.txt"
    logged=1
else
    printf 'log=e2e.log\nms=0\nexit=0,0\nwrite=.lin\nwrite-bytes=64\n' >"$game/q3map.cfg"
fi
if [ -n "$real" ] && [ -f "$real/bspc.exe" ]; then
    cp "$real/bspc.exe" "$game/"
    rm -f "$game/bspc.cfg"
    logged=0
else
    printf 'log=e2e.log\nms=0\nexit=1\nwrite-here=bspc.log\n' >"$game/bspc.cfg"
fi
# The factory settings but for the direct build: the first build's choices are let go.
wine reg delete 'HKCU\Software\Zarnith' /f >/dev/null 2>&1 || fail "the stored settings stay"
seed_locations
start_app
drive_script "leaking build" <<'EOF'
wait-window "Zarnith - (no map)"
tab Settings
click optBatch(1)
checked optWindow(0) = 1
checked chkLaunch(0) = 1
select lstMap a
wait caption = "Zarnith - a"
post-click cmdZarnith(0)
wait window Zarnith = 1
EOF
if [ -n "${ZARNITH_SHOTS:-}" ]; then
    mkdir -p "$ZARNITH_SHOTS"
    import -window root "$ZARNITH_SHOTS/leak-report.png" || fail "screenshot of the report box"
fi
box=$(timeout 60 wine "$msgbox" Zarnith 30000 no | tr -d '\r') || fail "no report box after the leak"
wanted='YesNoDefaultNo
The build went on, but these stages failed:
Bsp: the map leaked; the leak'"'"'s trace is in a.lin
'"$leak_why"'
Vis: not run: the map leaked, so Bsp made no portal file for it
Bspc: ended with exit status 1

Bspc failed because the map leaked: a map that leaks gets no portal file, which Vis needs, and Bspc stops at the leak. Seal the leak, then build again.

What they wrote showed in the compile windows and was not kept. To keep a build log, choose "Hide compile window" on the Settings page.

Start the game anyway?'
[ "$box" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$box") >&2; fail "the leak's report box"; }
drive_script "no game after No" <<'EOF'
wait visible cmdZarnith(0) = 1
window "Quake 3" = 0
close
EOF
wait_app "closing after the leak"
# Every stand-in stage ran in the maps folder, and after No the game did not start.
: >>"$log"
[ "$(grep -c $'^start\t.*\tC:\\\\Games\\\\Quake3\\\\baseq3\\\\maps$' "$log")" = "$logged" ] ||
    { cat "$log" >&2; fail "not every stand-in stage ran in the maps folder"; }
! grep -q 'quake3.exe' "$log" || fail "the game started after No"
[ -f "$game/baseq3/maps/bspc.log" ] || fail "bspc.log is not in the maps folder"
[ ! -e "$WINEPREFIX/drive_c/windows/bspc.log" ] || fail "bspc.log landed in c:\\windows"
if [ -n "$real" ]; then
    # What the real q3map leaves on a leak: the trace (points, one a CR LF line), a .bsp, no
    # portal file.
    maps="$game/baseq3/maps"
    grep -qE $'^-?[0-9.]+ -?[0-9.]+ -?[0-9.]+\r$' "$maps/a.lin" || fail "q3map wrote no trace in a.lin"
    [ -s "$maps/a.bsp" ] || fail "q3map wrote no a.bsp"
    [ ! -e "$maps/a.prt" ] || fail "q3map wrote a portal file for a leaking map"

    # With the compile window hidden the box tells the leak with what to do, Vis is not run,
    # and the log holds Bsp's leak lines.
    rm -f "$maps/a.lin" "$maps/a.log"
    wine reg delete 'HKCU\Software\Zarnith' /f >/dev/null 2>&1 || fail "the stored settings stay"
    seed_locations
    start_app
    drive_script "hidden leaking build" <<'EOF'
wait-window "Zarnith - (no map)"
tab Settings
click optBatch(1)
click optWindow(1)
select lstMap a
wait caption = "Zarnith - a"
post-click cmdZarnith(0)
wait window Zarnith = 1
EOF
    box=$(timeout 60 wine "$msgbox" Zarnith 30000 no | tr -d '\r') ||
        fail "no report box after the hidden leak"
    for line in "Bsp: the map leaked; the leak's trace is in a.lin" \
        'Vis: not run: the map leaked, so Bsp made no portal file for it' \
        'C:\Games\Quake3\baseq3\maps\a.log'; do
        grep -qxF -- "$line" <<<"$box" || { echo "$box" >&2; fail "the hidden leak's box lacks: $line"; }
    done
    drive_script "no game after the hidden leak" <<'EOF'
wait visible cmdZarnith(0) = 1
close
EOF
    wait_app "closing after the hidden leak"
    grep -qxF $'******* leaked *******\r' "$maps/a.log" || fail "the log lacks Bsp's leak lines"
fi
echo "buildlog: ok"
