#!/usr/bin/env bash
# zarnith.exe under Wine against console stand-ins that misbehave, in a direct build with the
# compile window hidden: a stage that floods its output keeps the window answering, takes
# Cancel at once and leaves a log cut at 256 MiB; a program a stage started is gone when the
# log says the stage is over, cancelled or not; the window closed while the report of a
# failed build is up starts no game; a maps folder too long to be a current folder is
# refused at Build, direct and batch alike, in a box that stays on the screen.
#   tests/e2e/run-hostile.sh <windows build dir>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-hostile.sh <windows build dir>}" && pwd)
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
maps="$game/baseq3/maps"
log="$game/e2e.log"
build_log="$maps/a.log"
build_log_win='C:\Games\Quake3\baseq3\maps\a.log'
mkdir -p "$maps"
cp "$build/standins/console/q3map.exe" "$build/standins/console/bspc.exe" \
    "$build/standins/quake3.exe" "$game/"
echo '// a' >"$maps/a.map"
printf 'log=e2e.log\nms=0\n' >"$game/bspc.cfg"
printf 'log=e2e.log\nms=0\n' >"$game/quake3.cfg"
seed_locations
bsp='"C:\Games\Quake3\q3map.exe" "C:\Games\Quake3\baseq3\maps\a.map"'
bsp_start="start\t$bsp\tC:\\Games\\Quake3\\baseq3\\maps"
bspc_start='start\t"C:\Games\Quake3\bspc.exe" -bsp2aas "C:\Games\Quake3\baseq3\maps\a.bsp"'
bspc_start+=' -noverbose\tC:\Games\Quake3\baseq3\maps'
limit=$((256 << 20))

# A direct build of a with the compile window hidden, Bsp and Bspc only; the game is ticked.
open_app() {
    # The map of the build before would be selected at the start, and the caption name it.
    wine reg delete 'HKCU\Software\Zarnith\Settings' /v "Last map" /f >/dev/null 2>&1 || true
    start_app
    drive_script "$1" <<'EOF'
wait-window "Zarnith - (no map)"
tab Settings
click optBatch(1)
click optWindow(1)
click optVis(0)
click optLight(0)
select lstMap a
wait caption = "Zarnith - a"
checked chkLaunch(0) = 1
EOF
}

# child_pid: the process id the stand-in logged for the child it started; 30 s at most.
child_pid() {
    local pid
    for _ in $(seq 300); do
        pid=$(sed -n 's/^child\t\([0-9][0-9]*\)$/\1/p' "$log" 2>/dev/null)
        [ -n "$pid" ] && { echo "$pid"; return 0; }
        sleep 0.1
    done
    fail "the stand-in never logged its child"
}

# generated <first line> <lines>: the stand-in's generated output from that line on.
generated() {
    awk -v first="$1" -v n="$2" 'BEGIN {
        a = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
        for (k = first; k < first + n; k++) printf "%010d %s\r\n", k, substr(a, k % 26 + 1, 51) }'
}

# A stage that writes as fast as it can until it is ended (a terabyte would take hours).
flood() {
    open_app "flood: open"
    printf 'log=e2e.log\nstdout-bytes=%s\nchunk=65536\n' $((1 << 40)) >"$game/q3map.cfg"
    drive_script "flood: running" <<'EOF'
post-click cmdZarnith(0)
wait visible cmdCancel = 1
wait running q3map.exe = 1
EOF
    pings=$(drive_script "flood: every ping answered within 1 s for 10 s" <<<'ping 1000 10000')
    # What the log is once the stage's share is full: its command, 256 MiB, the cut.
    cut_line='Bsp: the rest of its output is left out of this log (more than 256 MiB)'
    head_size=$((${#bsp} + 7))
    cut_size=$((head_size + limit + ${#cut_line} + 2))
    for _ in $(seq 600); do
        [ "$(stat -c %s "$build_log" 2>/dev/null || echo 0)" -ge "$cut_size" ] && break
        sleep 0.1
    done
    flood_size=$(stat -c %s "$build_log")
    [ "$flood_size" = "$cut_size" ] ||
        fail "flood: the log holds $flood_size bytes as the stage runs; cut, $cut_size"
    # The stage writes on, and the log stays as it is.
    sleep 1
    drive_script "flood: still running" <<<'running q3map.exe = 1'
    [ "$(stat -c %s "$build_log")" = "$cut_size" ] || fail "flood: the log grew past its cut"
    cancel_ms=$(drive_script "flood: cancel" <<'EOF'
mark
click cmdCancel
wait running q3map.exe = 0
wait visible cmdZarnith(0) = 1
since-mark
EOF
    )
    [ "$cancel_ms" -le 1000 ] || fail "flood: Cancel took $cancel_ms ms"
    box=$(timeout 60 wine "$msgbox" Zarnith | tr -d '\r') || fail "flood: no report box"
    wanted="The build log keeps only the first 256 MiB of what Bsp wrote; the rest was left out,"
    wanted+=$' so that the disk does not fill:\n'"$build_log_win"
    [ "$box" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$box") >&2 || true; fail "flood: the box"; }
    [ "$(head -c "$head_size" "$build_log")" = "Bsp: $bsp"$'\r' ] ||
        fail "flood: the log's first line"
    tail -c +$((head_size + limit + 1)) "$build_log" | tr -d '\r' | {
        read -r line || line="(none)"
        [ "$line" = "$cut_line" ] || fail "flood: the cut line: $line"
        read -r line || line="(none)"
        [[ "$line" =~ ^Bsp:\ cancelled,\ 00:00:[0-9]{2}$ ]] ||
            fail "flood: the cancelled line: $line"
        ! read -r line || fail "flood: more after the cancelled line: $line"
    }
    # The kept bytes are the tool's, from the first line up to the last that fits.
    cmp <(tail -c +$((head_size + 1)) "$build_log" | head -c $((1 << 20))) \
        <(generated 0 $((1 << 14))) || fail "flood: the log's first MiB"
    cmp <(tail -c +$((head_size + limit - (1 << 16) + 1)) "$build_log" | head -c $((1 << 16))) \
        <(generated $((limit / 64 - 1024)) 1024) || fail "flood: the log's last kept lines"
    sleep 1
    expect_log "flood: nothing started after the Cancel" <<<"$bsp_start"
    drive_script "flood: close" <<<'close'
    wait_app "flood: close"
}

# A stage that starts a program of its own that would outlive it, then is cancelled.
child_cancelled() {
    printf 'log=e2e.log\nms=60000\nchild=60000\n' >"$game/q3map.cfg"
    rm -f "$log" "$build_log"
    drive_script "child, cancelled: running" <<<'post-click cmdZarnith(0)'
    child=$(child_pid)
    drive_script "child, cancelled" <<EOF
process $child ~ ^q3map\\.exe\$
wait visible cmdCancel = 1
click cmdCancel
wait line "$build_log_win" "Bsp: cancelled" ~ ^Bsp: cancelled, 00:00:0[0-9]\$
process $child = none
running q3map.exe = 0
wait visible cmdZarnith(0) = 1
EOF
    sleep 1
    expect_log "child, cancelled: nothing more started" <<EOF
$bsp_start
child\t$child
EOF
}

# A stage that ends by itself, leaving its program running; the build goes on.
child_left_behind() {
    printf 'log=e2e.log\nms=3000\nchild=60000\n' >"$game/q3map.cfg"
    rm -f "$log" "$build_log"
    drive_script "child left behind: running" <<<'post-click cmdZarnith(0)'
    child=$(child_pid)
    drive_script "child left behind" <<EOF
process $child ~ ^q3map\\.exe\$
wait line "$build_log_win" "Bsp: exit status" ~ ^Bsp: exit status 0, 00:00:0[0-9]\$
process $child = none
wait visible cmdZarnith(0) = 1
EOF
    local game_start='start\t"C:\Games\Quake3\quake3.exe" +set sv_pure 0 +set g_gametype 0'
    game_start+=' +devmap "a"\tC:\Games\Quake3'
    wait_log 'end\tQuake 3'
    expect_log "child left behind: the build went on" <<EOF
$bsp_start
child\t$child
end\tQ3Map
$bspc_start
end\tBspc
$game_start
end\tQuake 3
EOF
}

# The window closed, as the taskbar closes it, while the report of a failed stage is up,
# asking for the game.
closed_under_report() {
    printf 'log=e2e.log\nexit=1\n' >"$game/q3map.cfg"
    rm -f "$log" "$build_log"
    box=$(drive_script "closed under the report" <<'EOF'
checked chkLaunch(0) = 1
post-click cmdZarnith(0)
dialog-text Zarnith
close
EOF
    )
    wanted=$'The build went on, but these stages failed:\nBsp: ended with exit status 1\n'
    wanted+=$'Bspc: not run: Bsp failed, so there is no new map for it to work on\n\n'
    wanted+=$'What they wrote is in the build log:\n'"$build_log_win"
    # The game is ticked: the report asks for it, and the window goes under the question.
    wanted+=$'\n\nStart the game anyway?'
    [ "$box" = "$wanted" ] || { diff <(echo "$wanted") <(echo "$box") >&2 || true; fail "the report box"; }
    wait_app "closed under the report"
    # The game would have started within a second or two.
    sleep 3
    # Bspc, with no new map to work on, did not start.
    expect_log "closed under the report: no game" <<EOF
$bsp_start
end\tQ3Map
EOF
}

# A game whose maps folder is $1 characters long without its last backslash, in one run of
# letters wider than the screen: Build is refused with a box that names the limit and the
# folder and lies on the screen, and nothing starts or is written, direct or batch.
long_maps_folder() {
    local n=$1 win unix box wanted how
    win="C:\\L\\$(printf 'a%.0s' $(seq $((n - 12 - 5))))"
    unix="$WINEPREFIX/drive_c/${win#C:\\}"
    unix=${unix//\\//}
    mkdir -p "$unix/baseq3/maps"
    cp "$build/standins/quake3.exe" "$unix/"
    printf 'log=e2e.log\nms=0\n' >"$unix/quake3.cfg"
    echo '// m' >"$unix/baseq3/maps/m.map"
    wine reg add 'HKCU\Software\Zarnith\Program Locations' /v quake3 /t REG_SZ \
        /d "$win\\quake3.exe" /f >/dev/null 2>&1 || fail "long folder: no game location"
    wine reg delete 'HKCU\Software\Zarnith\Settings' /v "Last map" /f >/dev/null 2>&1 || true
    printf 'log=e2e.log\nms=0\n' >"$game/q3map.cfg"
    rm -f "$log"
    wanted="The maps folder $win\\baseq3\\maps is $n characters long, more than Windows takes"
    wanted+=" for a current folder (258), so nothing was run.Move the game to a folder with a"
    wanted+=" shorter path, or choose a game data folder with a shorter name on the Settings"
    wanted+=" page, then build again."
    start_app
    drive_script "long folder $n: open" <<'EOF'
wait-window "Zarnith - (no map)"
tab Settings
click optBatch(1)
select lstMap m
wait caption = "Zarnith - m"
EOF
    for how in direct batch; do
        [ "$how" = batch ] && drive_script "long folder $n: batch" <<<'click optBatch(0)'
        drive_script "long folder $n, $how: the box on the screen" <<'EOF'
post-click cmdZarnith(0)
dialog-fits Zarnith = 1
EOF
        # The box's own line breaks go, and with them those it gave the path.
        box=$(timeout 60 wine "$msgbox" Zarnith | tr -d '\r\n') || fail "long folder $n: no box"
        [ "$box" = "$wanted" ] || {
            diff <(echo "$wanted") <(echo "$box") >&2 || true
            fail "long folder $n, $how: the box"
        }
        drive_script "long folder $n, $how: idle" <<<'wait visible cmdZarnith(0) = 1'
    done
    drive_script "long folder $n: close" <<<'close'
    wait_app "long folder $n: close"
    [ ! -e "$log" ] || fail "long folder $n: a stage started: $(cat "$log")"
    [ ! -e "$unix/e2e.log" ] || fail "long folder $n: the game started"
    [ ! -e "$unix/Zarnith.bat" ] || fail "long folder $n: a batch file was written"
}

started=$SECONDS
flood
open_app "children: open"
child_cancelled
child_left_behind
closed_under_report
long_maps_folder 259
long_maps_folder 261
echo "hostile: ok in $((SECONDS - started)) s after the prefix; the flood: $pings;" \
    "the log cut at $cut_size bytes; Cancel taken in $cancel_ms ms"
