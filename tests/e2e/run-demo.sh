#!/usr/bin/env bash
# The demo as a new user meets it, through scripts/demo.sh (here in this run's own prefix):
# a sample map built directly, with the stage timings shown, and the stand-in game started;
# then the batch file chosen and the other map built through it, with bots and another game
# type; the window closed, the demo opened again and every choice still there.
#   tests/e2e/run-demo.sh <windows build dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-demo.sh <windows build dir>}" && pwd)
driver="$build/tests/e2e/driver.exe"
fail() {
    echo "demo: FAIL: $*" >&2
    exit 1
}

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up
export ZARNITH_DEMO_PREFIX=$WINEPREFIX
game="$WINEPREFIX/drive_c/Zarnith Demo/Quake3"
log="$game/standins.log"

# demo <what> < driver script: opens the demo, plays the script, waits for Zarnith to end.
demo() {
    timeout 120 "$here/../../scripts/demo.sh" "$build" >/dev/null 2>&1 &
    local app=$! status=0
    wine "$driver" script | tr -d '\r' || fail "$1"
    wait "$app" || status=$?
    [ "$status" = 0 ] || fail "$1: zarnith.exe ended with status $status"
}

demo "the first opening" <<'EOF'
wait caption = "Zarnith - (no map)"
items lstMap = demo1|demo2
checked optBatch(1) = 1
select lstMap demo1
wait caption = "Zarnith - demo1"
post-click cmdZarnith(0)
wait visible cmdCancel = 1
wait window "Quake 3" = 1
text lblCompile(0) ~ ^Bsp 00:00:0[1-9]$
text lblCompile(1) ~ ^Vis 00:00:0[1-9]$
text lblCompile(2) ~ ^Light 00:00:0[1-9]$
text lblCompile(3) ~ ^Bspc 00:00:0[1-9]$
close-title "Quake 3"
wait visible cmdZarnith(0) = 1
tab Settings
click optBatch(0)
click optBspc(0)
select lstMap demo2
wait caption = "Zarnith - demo2"
tab "Launch Options"
click chkLaunch(1)
dblclick lstBots(1) Sarge
wait items lstBots(0) = Sarge
click optGame(3)
post-click cmdZarnith(0)
wait window "Quake 3" = 1
close-title "Quake 3"
wait window "Quake 3" = 0
close
EOF
[ -f "$log" ] || fail "the stand-ins wrote no log"
[ -f "$game/Zarnith.bat" ] || fail "no Zarnith.bat in the game folder after the batch build"
# Each line as the stand-in logged it, less the current folder: four stages and the game,
# then the batch file's three stages (Bspc is None) and the game with its bot.
q='"C:\Zarnith Demo\Quake3'
maps='C:\Zarnith Demo\Quake3\baseq3\maps'
compiles() {  # compiles <map>: what Bsp, Vis and Light log
    printf 'start\t%s\\q3map.exe" %s"%s\\%s.%s"\nend\tQ3Map\n' \
        "$q" "" "$maps" "$1" map "$q" "-vis " "$maps" "$1" bsp "$q" "-light " "$maps" "$1" bsp
}
want=$(
    compiles demo1
    cat <<EOF
start	$q\\bspc.exe" -bsp2aas "$maps\\demo1.bsp" -noverbose
end	Bspc
start	$q\\quake3.exe" +set sv_pure 0 +set g_gametype 0 +devmap "demo1"
closed	Quake 3
EOF
    compiles demo2
    cat <<EOF
start	$q\\quake3.exe" +set sv_pure 0 +set g_gametype 4 +devmap "demo2" +addbot Sarge 3
closed	Quake 3
EOF
)
got=$(cut -f1,2 "$log")
[ "$got" = "$want" ] || fail "the stand-ins' log, wanted:
$want
got:
$got"

# The map of the last build is selected again, with the stored choices.
demo "the second opening" <<'EOF'
wait caption = "Zarnith - demo2"
checked optBatch(0) = 1
checked optBspc(0) = 1
checked chkLaunch(1) = 1
items lstBots(0) = Sarge
checked optGame(3) = 1
close
EOF
echo "demo: ok"
