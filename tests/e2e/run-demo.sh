#!/usr/bin/env bash
# The demo as a new user meets it: scripts/demo.sh opens Zarnith on its demo game folder
# (here in this run's own prefix); a sample map is built directly with the stand-ins, the
# stand-in game starts, the window closes.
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
timeout 120 "$here/../../scripts/demo.sh" "$build" >/dev/null 2>&1 &
app=$!

wine "$driver" script <<'EOF' | tr -d '\r' || fail "the demo window"
wait caption = "Zarnith - (no map)"
select lstMap demo1
wait caption = "Zarnith - demo1"
post-click cmdZarnith(0)
wait window "Quake 3" = 1
text lblCompile(0) ~ ^Bsp 00:00:0[0-9]$
text lblCompile(3) ~ ^Bspc 00:00:0[0-9]$
close-title "Quake 3"
close
EOF
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "zarnith.exe ended with status $status"

log="$WINEPREFIX/drive_c/Zarnith Demo/Quake3/standins.log"
[ -f "$log" ] || fail "the stand-ins wrote no log"
starts=$(grep -c '^start' "$log" || true)
[ "$starts" = 5 ] || fail "wanted 4 stages and the game in the log, got $starts starts"
grep -qF 'start	"C:\Zarnith Demo\Quake3\quake3.exe" +set sv_pure 0 +set g_gametype 0 +devmap "demo1"' "$log" ||
    fail "the game's command line"
echo "demo: ok"
