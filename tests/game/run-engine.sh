#!/usr/bin/env bash
# Plays a game's command line on the real engine: Debian's dedicated ioquake3 server with
# OpenArena's data, in a game folder of its own (the program and baseoa side by side, as on
# Windows), and checks from the server's own output that the map loaded and every bot entered.
#
#   run-engine.sh [--gametype N] [--bots-file FILE] [--mod NAME FILE] [--map-from SOURCE]
#                 --map MAP [--bot NAME]... --line LINE
#   run-engine.sh [--gametype N] [--bots-file FILE] [--mod NAME FILE] [--map-from SOURCE]
#                 --map MAP [--bot NAME]... -- WORD...
#   (either form may also take --routes)
#
# LINE is a Windows command line: it is split into words as the C run time splits it (as
# the engine's Windows build receives them) and its program word is dropped. WORDS are the
# game's arguments as they are. --bots-file puts a bots file among the game's loose data;
# --mod makes a mod's folder NAME beside baseoa whose only data is the bots file FILE.
# --map-from makes MAP of OpenArena's map SOURCE, its .bsp and .aas under MAP's name.
# --routes also waits for the bots' routes, MAP's .aas, to be loaded and set up; an error of
# the bot library fails the run (a bot without routes enters, then stands).
# A part of a word run as a command of its own ("unknown command") fails the run.
# The run is bounded (ZARNITH_ENGINE_TIMEOUT seconds, 240 unless told) and serves nothing.
set -euo pipefail

engine=/usr/lib/ioquake3/ioq3ded
data=/usr/lib/openarena-server/baseoa
timeout=${ZARNITH_ENGINE_TIMEOUT:-240}

fail() {
    echo "engine: FAIL: $*" >&2
    exit 1
}

# The C run time's rules: blanks part words outside quotes; 2n backslashes before a quote
# are n and the quote opens or closes, 2n+1 are n and a literal quote; others are literal.
backslashes() {
    local k
    for ((k = 0; k < $1; k++)); do word+=\\; done
}
split_words() {
    local text=$1 i=0 n=${#1} c word="" inword=0 quoted=0 slashes
    words=()
    while [ "$i" -lt "$n" ]; do
        c=${text:i:1}
        if [ "$c" = "\\" ]; then
            slashes=0
            while [ "$i" -lt "$n" ] && [ "${text:i:1}" = "\\" ]; do
                slashes=$((slashes + 1)) i=$((i + 1))
            done
            if [ "$i" -lt "$n" ] && [ "${text:i:1}" = '"' ]; then
                backslashes $((slashes / 2))
                if [ $((slashes % 2)) = 1 ]; then word+='"' i=$((i + 1)); fi
            else
                backslashes "$slashes"
            fi
            inword=1
            continue
        fi
        if [ "$c" = '"' ]; then
            quoted=$((1 - quoted)) inword=1
        elif [ "$quoted" = 0 ] && { [ "$c" = " " ] || [ "$c" = $'\t' ]; }; then
            [ "$inword" = 1 ] && words+=("$word")
            word="" inword=0
        else
            word+=$c inword=1
        fi
        i=$((i + 1))
    done
    [ "$inword" = 1 ] && words+=("$word")
    return 0
}

gametype="" botsfile="" mod="" modbots="" map="" from="" routes=0 bots=() args=() line_given=0
while [ $# -gt 0 ]; do
    case $1 in
        --gametype) gametype=$2; shift 2 ;;
        --bots-file) botsfile=$2; shift 2 ;;
        --mod) mod=$2 modbots=$3; shift 3 ;;
        --map) map=$2; shift 2 ;;
        --map-from) from=$2; shift 2 ;;
        --routes) routes=1; shift ;;
        --bot) bots+=("$2"); shift 2 ;;
        --line)
            split_words "$2"
            [ ${#words[@]} -gt 0 ] || fail "the command line has no program word"
            args=("${words[@]:1}") line_given=1
            shift 2 ;;
        --) shift; args=("$@") line_given=1; break ;;
        *) fail "unknown argument $1" ;;
    esac
done
[ -n "$map" ] || fail "no --map"
[ "$line_given" = 1 ] || fail "no --line and no words"
{ [ -x "$engine" ] && [ -d "$data" ]; } || fail "ioquake3-server and openarena-server are needed (scripts/setup.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarnith-engine.XXXXXX")
server=""
finish() {
    if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# The engine takes the folder of the program it was started as for its base path.
mkdir -p "$work/game" "$work/home/.q3a/baseoa/scripts" "$work/tmp"
ln -s "$engine" "$work/game/ioq3ded"
ln -s "$data" "$work/game/baseoa"
# Read before any map starts, so that the command line keeps every command for the test's
# line: no network at all (loopback only, should it be turned on), room for many bots.
cat >"$work/home/.q3a/baseoa/autoexec.cfg" <<'EOF'
set net_enabled 0
set net_ip 127.0.0.1
set net_port 27999
set sv_maxclients 64
EOF
# A line that names the game's home path has the engine read its autoexec.cfg there.
for ((k = 0; k + 1 < ${#args[@]}; k++)); do
    if [ "${args[k]}" = fs_homepath ]; then
        mkdir -p "${args[k + 1]}/baseoa"
        cp "$work/home/.q3a/baseoa/autoexec.cfg" "${args[k + 1]}/baseoa/"
    fi
done
[ -z "$botsfile" ] || cp "$botsfile" "$work/home/.q3a/baseoa/scripts/zarnith-test.bot"
if [ -n "$from" ]; then
    # The last archive that holds a file is the one the engine reads it from.
    mkdir -p "$work/home/.q3a/baseoa/maps"
    python3 - "$data" "$from" "$map" "$work/home/.q3a/baseoa/maps" <<'EOF' ||
import glob, os, sys, zipfile
data, source, name, out = sys.argv[1:]
for ext in ("bsp", "aas"):
    held = None
    for pk3 in sorted(glob.glob(os.path.join(data, "*.pk3"))):
        with zipfile.ZipFile(pk3) as archive:
            if f"maps/{source}.{ext}" in archive.namelist():
                held = archive.read(f"maps/{source}.{ext}")
    if held is None:
        sys.exit(f"no maps/{source}.{ext}")
    with open(os.path.join(out, f"{name}.{ext}"), "wb") as copy:
        copy.write(held)
EOF
        fail "OpenArena's data have no map $from"
fi
if [ -n "$mod" ]; then
    mkdir -p "$work/game/$mod/scripts"
    cp "$modbots" "$work/game/$mod/scripts/zarnith-mod.bot"
fi

# OpenArena's own engine has baseoa for its base; Debian's is told so before the line's
# first "+", where it takes none of the commands the engine reads from its command line.
log=$work/server.log
: >"$log"
(cd "$work/tmp" && exec env HOME="$work/home" TMPDIR="$work/tmp" \
    "$work/game/ioq3ded" set com_basegame baseoa "${args[@]}" </dev/null >>"$log" 2>&1) &
server=$!

entered() { grep -qxF "broadcast: print \"$1^7 entered the game\\n\"" "$log"; }
loaded() {
    grep -qxF "Server: $map" "$log" || return 1
    grep '^InitGame: ' "$log" | grep -qF "\\mapname\\$map\\" || return 1
    [ -z "$gametype" ] || grep '^InitGame: ' "$log" | grep -qF "\\g_gametype\\$gametype\\"
}
routed() {
    [ "$routes" = 0 ] ||
        { grep -qxF "loaded maps/$map.aas" "$log" && grep -qxF "AAS initialized." "$log"; }
}
all_in() {
    loaded || return 1
    routed || return 1
    local bot
    for bot in "${bots[@]}"; do entered "$bot" || return 1; done
}

deadline=$((SECONDS + timeout))
until all_in; do
    # Outcomes that no wait can change end the run at once.
    if grep -q '^InitGame: ' "$log" && ! loaded; then
        grep '^InitGame: ' "$log" >&2
        fail "the game started is not $map${gametype:+ with g_gametype $gametype}"
    fi
    if grep -q "^Can't find map " "$log"; then
        grep "^Can't find map " "$log" >&2
        fail "the engine has no map $map"
    fi
    if grep -q "^unknown command: " "$log"; then
        grep "^unknown command: " "$log" >&2
        fail "the engine ran a part of a word as a command of its own"
    fi
    if [ "$routes" = 1 ] && grep -Eq "^(\^1)?(Error|Fatal): |AAS not initialized" "$log"; then
        grep -E "^(\^1)?(Error|Fatal): |AAS not initialized" "$log" >&2
        fail "the bots' routes for $map did not load"
    fi
    if grep -q "Error: Bot '.*' not defined" "$log"; then
        grep "Error: Bot '.*' not defined" "$log" >&2
        fail "the engine does not know a bot of the line"
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        tail -n 40 "$log" >&2
        fail "the server ended before the map and every bot were in"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        tail -n 40 "$log" >&2
        loaded || fail "map $map${gametype:+ (g_gametype $gametype)} not loaded within ${timeout}s"
        for bot in "${bots[@]}"; do entered "$bot" || echo "engine: $bot did not enter" >&2; done
        fail "not every bot entered within ${timeout}s"
    fi
    sleep 0.2
done
[ "$routes" = 0 ] || grep -xF -e "loaded maps/$map.aas" -e "AAS initialized." "$log" | sed 's/^/engine: /'
echo "engine: $map${gametype:+ (g_gametype $gametype)} loaded, ${#bots[@]} bots entered: ${bots[*]}"
