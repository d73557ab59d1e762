#!/usr/bin/env bash
# The Linux zarnith on an X display of its own, driven by real input, with Debian's
# dedicated ioquake3 server for its game and OpenArena's data: every stage None, a map in the
# user's home path, capture the flag, one of OpenArena's bots and one defined only in the base
# path chosen. The first run must propose the paths of Debian's launcher; the server's own
# output must show the map loaded with g_gametype 4 and both bots entered (run-engine.sh reads
# it), which only the game line's +set fs_basepath and fs_homepath can give.
#   tests/game/run-linux-game.sh build/native [--map MAP] [--bot NAME]...
# --map names the map (OpenArena's oa_ctf2 under another name); --bot names the bots instead,
# those that OpenArena lacks defined only in the base path chosen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-linux-game.sh BUILD_DIR [--map MAP] [--bot NAME]...}" && pwd)
shift
zarnith=$build/zarnith
data=/usr/lib/openarena-server/baseoa
map=zroom
bots=()
while [ $# -gt 0 ]; do
    case $1 in
        --map) map=$2; shift 2 ;;
        --bot) bots+=("$2"); shift 2 ;;
        *) echo "linux-game: FAIL: unknown argument $1" >&2; exit 1 ;;
    esac
done
[ ${#bots[@]} -gt 0 ] || bots=(Sarge Zarnibot)
# Every wait is bounded: the window's, the game's (ZARNITH_ENGINE_TIMEOUT, as run-engine.sh).
wait_for=${ZARNITH_WINDOW_TIMEOUT:-60}
engine_timeout=${ZARNITH_ENGINE_TIMEOUT:-240}

fail() {
    echo "linux-game: FAIL: $*" >&2
    exit 1
}
trap 'echo "linux-game: FAIL: line $LINENO ended the run" >&2' ERR
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup.sh)"
done
{ [ -x "$zarnith" ] && [ -x "$build/standins/q3map" ] && [ -x "$build/standins/bspc" ]; } ||
    fail "no $zarnith or native stand-ins: build first"
[ -f "$data/pak1-maps.pk3" ] || fail "openarena-server is needed (scripts/setup.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarnith-linux-game.XXXXXX")
xvfb="" app=""
finish() {
    # The game runs in a session of its own, its id the wrapper's: end it with all it started.
    if [ -s "$work/game.pid" ] && [ ! -e "$work/engine.status" ]; then
        kill -- "-$(cat "$work/game.pid")" 2>/dev/null || true
    fi
    local pid
    for pid in $app $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

# An X display of its own: Xvfb picks a free one and tells it once it takes connections.
fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
n=""
read -r -t 30 n <"$fifo" || true
[ -n "$n" ] || fail "Xvfb gave no display"
export DISPLAY=":$n"

# The paths chosen: a base path of OpenArena's data (links to the system's) with the bots
# OpenArena lacks among its loose files, and a home path whose maps folder holds the map, compiled (every
# stage None lists the compiled maps), as a user's build would leave it.
system=$work/system
mine=$work/mine
mkdir -p "$system/baseoa/scripts" "$mine/baseoa/maps" "$work/bin" "$work/home" "$work/config" \
    "$work/data" "$work/cache" "$work/run" "$work/tmp"
chmod 700 "$work/run"
for entry in "$data"/*; do ln -s "$(readlink -f "$entry")" "$system/baseoa/"; done
for bot in "${bots[@]}"; do
    unzip -p "$data/pak6-patch088.pk3" scripts/bots.txt | tr -d '\r' |
        grep -qxF "$(printf 'name\t\t%s' "$bot")" && continue
    printf '{\nname\t\t"%s"\nmodel\t\tsarge\naifile\t\tbots/sarge_c.c\n}\n' "$bot"
done >"$system/baseoa/scripts/zarnith.bot"
: >"$mine/baseoa/maps/$map.map"
python3 - "$data/pak6-patch088.pk3" "$mine/baseoa/maps/$map" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as pk3:
    for kind in ("bsp", "aas"):
        with open(sys.argv[2] + "." + kind, "wb") as out:
            out.write(pk3.read("maps/oa_ctf2." + kind))
EOF
# The game program Zarnith starts, named as Debian's launcher of the data in $data: Debian's
# dedicated server by way of run-engine.sh, which bounds it, serves no network and reads its
# output. What it expects, one word a line.
game=$work/bin/openarena-server
{
    printf '%s\n' --map "$map" --gametype 4
    for bot in "${bots[@]}"; do printf '%s\n' --bot "$bot"; done
} >"$work/expect"
cat >"$game" <<'EOF'
#!/usr/bin/env bash
echo $$ >"$LINUX_GAME_WORK/game.pid"
printf '%s\n' "$@" >"$LINUX_GAME_WORK/words"
pwd -P >"$LINUX_GAME_WORK/folder"
mapfile -t expect <"$LINUX_GAME_WORK/expect"
"$LINUX_GAME_ENGINE" "${expect[@]}" -- "$@" >"$LINUX_GAME_WORK/engine.out" 2>&1
echo $? >"$LINUX_GAME_WORK/engine.status"
EOF
chmod +x "$game"

# Where the programs are; the game's paths are left to the first run to propose.
settings=$work/config/Zarnith/Zarnith.conf
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<EOF
[Program%20Locations]
quake3=$game
q3map=$build/standins/q3map
bspc=$build/standins/bspc
EOF

zarnith_env=(LINUX_GAME_WORK="$work" LINUX_GAME_ENGINE="$here/run-engine.sh")
# shellcheck source=linux-window.sh
. "$here/linux-window.sh"

# The first run proposes the paths of Debian's launcher and stores every choice at Exit.
start_zarnith
press x
wait_end
value() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$settings"; }
proposed_base=$(value 'Program%20Locations' 'game%20base%20path')
proposed_home=$(value 'Program%20Locations' 'game%20home%20path')
[ "$proposed_base" = "${data%/baseoa}" ] || fail "the base path proposed is \"$proposed_base\""
[ "$proposed_home" = "$work/home/.openarena" ] || fail "the home path proposed is \"$proposed_home\""
[ -n "$(value Bots Sarge)" ] || fail "the base path's data do not give the bot Sarge"

# The choices: every stage None, capture the flag with the bots.
python3 - "$settings" "$system" "$mine" "${bots[@]}" <<'EOF'
import re, sys
path, system, mine, *bots = sys.argv[1:]
# A name as the settings file writes it for a key: letters, digits, "-", "_" and "." as they
# are, every other character as %XX.
key = lambda name: re.sub(r"[^A-Za-z0-9._-]", lambda m: "%%%02X" % ord(m[0]), name)
stored = set()
section = ""
for line in open(path).read().splitlines():
    if line.startswith("["):
        section = line.strip("[]")
    elif section == "Bots" and "=" in line:
        stored.add(line.split("=", 1)[0])
wanted = {
    **{(stage, mode): str(mode == "None")
       for stage in ("Bsp", "Vis", "Light", "Bspc") for mode in ("None", "Normal", "Custom")},
    **{("Launch", game): str(game == "Capture%20the%20flag")
       for game in ("Free%20for%20all", "1%20on%201", "Team%20Deathmatch", "Capture%20the%20flag")},
    ("Launch", "Run%20Quake%20after%20build"): "1",
    ("Launch", "Include%20bots%20at%20launch"): "1",
    ("Program%20Locations", "game%20base%20path"): system,
    ("Program%20Locations", "game%20home%20path"): mine,
    **{("Bots", key(bot)): "Include" for bot in bots if key(bot) in stored},
}
# Defined only in the base path chosen: stored on its side as the next run will find it.
added = {"Bots": [key(bot) + "=Include" for bot in bots if key(bot) not in stored]}
section, lines = "", []
for line in open(path).read().splitlines():
    if line.startswith("["):
        section = line.strip("[]")
        lines.append(line)
        lines.extend(added.pop(section, []))
        continue
    elif "=" in line:
        key = line.split("=", 1)[0]
        if (section, key) in wanted:
            line = key + "=" + wanted.pop((section, key))
    lines.append(line)
if wanted:
    sys.exit("linux-game: FAIL: the settings hold no " + ", ".join(f"{s}/{k}" for s, k in wanted))
open(path, "w").write("\n".join(lines) + "\n")
EOF

# The second run: the map clicked in the list (the first run may have left it selected,
# as the list's only map), then Build.
start_zarnith
eval "$(xdotool getwindowgeometry --shell "$window")"
# The list's first item, where the layout puts it at 96 DPI (the window 508 wide there).
x=$((40 * WIDTH / 508)) y=$((27 * WIDTH / 508))
xdotool mousemove --window "$window" "$x" "$y" click 1
press u

# Nothing is built, so the game starts at once: a window of Zarnith's other than its own
# before then is a message box that stopped the build.
deadline=$((SECONDS + wait_for))
until [ -e "$work/game.pid" ]; do
    alive "before the game started"
    if xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qvx "$window"; then
        fail "zarnith showed a message box instead of starting the game"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "the game was not started within ${wait_for}s"
    sleep 0.2
done
# run-engine.sh ends the server within its own bound; this one is for the wrapper around it.
deadline=$((SECONDS + engine_timeout + wait_for))
until [ -e "$work/engine.status" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the game did not end within its bound"
    sleep 0.5
done
echo "linux-game: the game's words: $(tr '\n' ' ' <"$work/words")"
cat "$work/engine.out"
[ "$(cat "$work/engine.status")" = 0 ] || fail "the engine's checks failed"
grep -qxF "$system" "$work/words" && grep -qxF "$mine" "$work/words" ||
    fail "the game's line does not name both paths chosen"
ran_in=$(cat "$work/folder")
[ "$ran_in" = "$(cd "$mine" && pwd -P)" ] || fail "the game ran in $ran_in, not in $mine"
press x
wait_end
echo "linux-game: PASS"
