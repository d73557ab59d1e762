#!/usr/bin/env bash
# The game's own bots on the real window: OpenArena's real archives (Debian's
# openarena-data) copied into a game folder's baseoa fill the Launch Options page's lists,
# a stored Include of a bot the game has is in the Include list, and a stored value of one
# it lacks is still stored after the close. A screenshot of the page for people.
#   tests/e2e/run-roster.sh <windows build dir>
#   ZARNITH_SHOTS        folder for the screenshot (default: <build dir>/tests/e2e/shots)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-roster.sh <windows build dir>}" && pwd)
exe="$build/zarnith.exe"
driver="$build/tests/e2e/driver.exe"
shots=${ZARNITH_SHOTS:-$build/tests/e2e/shots}
data=/usr/share/games/openarena/baseoa
for f in "$exe" "$driver" "$build"/standins/{quake3,q3map,bspc}.exe \
    "$data"/pak6-misc.pk3 "$data"/pak6-patch088.pk3; do
    [ -f "$f" ] || { echo "missing $f (scripts/setup.sh installs OpenArena's data)" >&2; exit 2; }
done
mkdir -p "$shots"

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up

# shellcheck source=lib.sh
source "$here/lib.sh"
fail() {
    echo "roster: FAIL: $*" >&2
    exit 1
}

game="$WINEPREFIX/drive_c/Games/OpenArena"
mkdir -p "$game/baseoa"
cp "$build/standins/quake3.exe" "$game/openarena.exe"
cp "$build/standins/q3map.exe" "$game/q3map2.exe"
cp "$build/standins/bspc.exe" "$game/bspc.exe"
# Both hold scripts/bots.txt, deflated: the later archive's (33 bots) replaces the other's.
cp "$data/pak6-misc.pk3" "$data/pak6-patch088.pk3" "$game/baseoa/"
key='HKCU\Software\Zarnith'
for row in quake3:openarena q3map:q3map2 bspc:bspc; do
    wine reg add "$key\\Program Locations" /v "${row%%:*}" /t REG_SZ \
        /d "C:\\Games\\OpenArena\\${row#*:}.exe" /f >/dev/null 2>&1 ||
        fail "the registry took no location for ${row%%:*}"
done
for bot in Angelyss Anarki; do
    wine reg add "$key\\Bots" /v "$bot" /t REG_SZ /d Include /f >/dev/null 2>&1 ||
        fail "the registry took no value for $bot"
done

others='Andriy|Arachna|Assassin|Ayumi|Beret|Broadklin|Cyber-Garg|Dark|Gargoyle|Ghost|Grism'
others+='|Grunt|Headcrash|Jenna|Kyonshi|Liz|Major|Merman|Metalbot|Morgan|Murielle|Neko|Nekoyss'
others+='|Penguin|Rai|S_Marine|Sarge|Sergei|Skelebot|Sorceress|Tanisha|Tony'
start_app
drive_script "OpenArena's bots" <<EOF
wait-window "Zarnith - (no map)" 20000
tab "Launch Options"
click chkLaunch(1)
items lstBots(0) = Angelyss
items lstBots(1) = $others
EOF
sleep 0.3
shot roster-launch-options
wine "$driver" close >/dev/null || fail "close"
wait_app "the close"
dump=$(reg_dump)
expect_values "$dump" "after the close" <<'EOF'
Bots|Angelyss|Include
Bots|Anarki|Include
Bots|Sarge|Exclude
Bots|Tony|Exclude
EOF
if grep -q '^Bots|Xaero|' <<<"$dump"; then fail "a bot the game lacks was written"; fi
echo "roster: ok; screenshot $shots/roster-launch-options.png"
