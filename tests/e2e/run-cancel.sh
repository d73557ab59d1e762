#!/usr/bin/env bash
# Cancel on the real window under Wine, with stand-ins that behave as the real tools do.
# A console stage (its only window is its console, never titled "Q3Map") is ended by
# Cancel at once, its partly written output left as it was, and nothing more is started;
# a stage with a window of its own gets WM_CLOSE; a window titled "Q3Map" of another
# program is left alone throughout.
#   tests/e2e/run-cancel.sh <windows build dir>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-cancel.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
standins="$build/standins"
for f in "$exe" "$driver" "$standins"/{quake3,q3map,bspc}.exe "$standins"/console/{q3map,bspc}.exe; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up
# shellcheck source=lib.sh
source "$here/lib.sh"

game="$WINEPREFIX/drive_c/Games/Quake3"
other="$WINEPREFIX/drive_c/Other"
log="$game/e2e.log"
mkdir -p "$game/baseq3/maps" "$other"
cp "$standins/quake3.exe" "$game/quake3.exe"
cp "$standins/q3map.exe" "$game/q3map.exe"
cp "$standins/console/bspc.exe" "$game/bspc.exe"
cp "$standins/q3map.exe" "$other/q3map.exe"
echo "// a" >"$game/baseq3/maps/a.map"
printf 'log=e2e.log\nms=0\n' >"$game/quake3.cfg"
printf 'log=e2e.log\nms=0\n' >"$game/bspc.cfg"
printf 'log=other.log\nms=100000\n' >"$other/q3map.cfg"
seed_locations
bsp_line='start\t"C:\Games\Quake3\q3map.exe" "C:\Games\Quake3\baseq3\maps\a.map"\tC:\Games\Quake3\baseq3\maps'

start_app
drive_script "start" <<'EOF'
wait-window "Zarnith - (no map)"
select lstMap a
wait caption = "Zarnith - a"
EOF

# A stage with a window of its own: that window, and only that one, is closed, though
# another program (another build's, as far as Zarnith can tell) has shown a window titled
# "Q3Map" since, which a search by the title alone finds first.
printf 'log=e2e.log\nms=60000\n' >"$game/q3map.cfg"
rm -f "$log"
drive_script "cancel, the stage's own window: running" <<'EOF'
post-click cmdZarnith(0)
wait visible cmdCancel = 1
wait window Q3Map = 1
EOF
timeout 120 wine 'C:\Other\q3map.exe' -another-build &
another=$!
for _ in $(seq 300); do [ -s "$other/other.log" ] && break; sleep 0.1; done
# It makes its window right after its log's first line.
sleep 1
drive_script "cancel, the stage's own window" <<'EOF'
click cmdCancel
wait visible cmdZarnith(0) = 1
visible cmdCancel = 0
text lblCompile(1) = "Vis waiting"
EOF
wait_log 'closed\tQ3Map'
expect_log "cancel, the stage's own window" <<EOF
$bsp_line
closed\tQ3Map
EOF

# A console stage, as the real tools are, writing its output as it goes: ended by Cancel.
cp "$standins/console/q3map.exe" "$game/q3map.exe"
printf 'log=e2e.log\nms=60000\nwrite=.bsp\nwrite-bytes=100000\nearly=4096\n' >"$game/q3map.cfg"
rm -f "$log"
console='C:\Games\Quake3\q3map.exe'
drive_script "cancel, a console stage: running" <<EOF
post-click cmdZarnith(0)
wait window "$console" = 1
wait text lblCompile(0) ~ ^Bsp 00:00:0[1-9]\$
text lblCompile(1) = "Vis waiting"
EOF
# The driver's own start, to tell apart from the time the stage takes to end.
t0=$(date +%s%N)
drive_script "the driver alone" <<<'visible cmdCancel = 1'
t1=$(date +%s%N)
drive_script "cancel, a console stage" <<EOF
click cmdCancel
wait window "$console" = 0
EOF
t2=$(date +%s%N)
drive_script "cancel, a console stage: after" <<'EOF'
wait visible cmdZarnith(0) = 1
visible cmdCancel = 0
text lblCompile(0) ~ ^Bsp 00:00:0[1-9] cancelled$
text lblCompile(1) = "Vis waiting"
text lblCompile(3) = "Bspc waiting"
window Q3Map = 1
EOF
# Nothing else starts, however long one waits: Bspc and the game would take no time.
sleep 1
expect_log "cancel, a console stage" <<EOF
$bsp_line
EOF
size=$(stat -c %s "$game/baseq3/maps/a.bsp")
[ "$size" = 4096 ] || fail "the ended stage's output should have stayed at 4096 bytes, not $size"

# The other program's window is still there and still its own: it closes when asked.
drive_script "the other window" <<<'close-title Q3Map'
wait "$another" || true
[ "$(cut -f1,2 "$other/other.log")" = "$(printf 'start\t"C:\\Other\\q3map.exe" -another-build\nclosed\tQ3Map')" ] ||
    fail "the other program's window was touched: $(cat "$other/other.log")"

drive_script "close" <<<'close'
wait_app "close"
echo "e2e cancel: ok; the console stage ended $(((t2 - t1 - (t1 - t0)) / 1000000)) ms after Cancel" \
    "(the driver's run less its own start and query, $(((t1 - t0) / 1000000)) ms)"
