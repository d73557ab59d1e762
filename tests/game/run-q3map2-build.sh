#!/usr/bin/env bash
# The Linux zarnith with the real q3map2 and a GPL bspc, built outside the project: the
# built-in "Test" preset, applied with a click, builds a sealed room and a 12 x 12 grid of
# rooms (q3map2's meta surfaces, then bspc on them), and the game starts each map with a
# bot. What Zarnith built must be byte for byte what the same command lines, read back from
# its build log and run by hand, build; the engine must load the map and the bot enter it.
#   tests/game/run-q3map2-build.sh build/native [--shots FOLDER]
# The tools are taken from ZARNITH_Q3MAP2 and ZARNITH_BSPC (a q3map2 2.5.17 and a bspc). Where
# they are absent the run says it skipped and passes. --shots keeps the pictures of the
# window taken while a stage showed its progress, and the titles seen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run-q3map2-build.sh BUILD_DIR [--shots FOLDER]}" && pwd)
shift
shots=""
while [ $# -gt 0 ]; do
    case $1 in
        --shots) shots=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
        *) echo "q3map2-build: FAIL: unknown argument $1" >&2; exit 1 ;;
    esac
done
zarnith=$build/zarnith
q3map2=${ZARNITH_Q3MAP2:-/tmp/q3map2data-q3map2/q3map2}
bspc=${ZARNITH_BSPC:-/tmp/q3pages-bspc/bspc_g}
data=/usr/lib/openarena-server/baseoa
bot=Sarge
wait_for=${ZARNITH_WINDOW_TIMEOUT:-60}
engine_timeout=${ZARNITH_ENGINE_TIMEOUT:-240}

fail() {
    echo "q3map2-build: FAIL: $*" >&2
    exit 1
}
trap 'echo "q3map2-build: FAIL: line $LINENO ended the run" >&2' ERR
# The real tools are built by hand and nowhere else (not on CI): without them there is
# nothing to prove here.
if [ ! -x "$q3map2" ] || [ ! -x "$bspc" ]; then
    echo "q3map2-build: SKIP: no q3map2 at $q3map2 or no bspc at $bspc (ZARNITH_Q3MAP2, ZARNITH_BSPC)"
    exit 0
fi
[ "$(basename "$q3map2")" = q3map2 ] || fail "ZARNITH_Q3MAP2 must name a program called q3map2"
for tool in Xvfb xdotool python3 import; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup.sh)"
done
[ -x "$zarnith" ] || fail "no $zarnith: build first"
[ -f "$data/pak1-maps.pk3" ] || fail "openarena-server is needed (scripts/setup.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zarnith-q3map2-build.XXXXXX")
xvfb="" app="" watcher=""
finish() {
    if [ -s "$work/game.pid" ] && [ ! -e "$work/engine.status" ]; then
        kill -- "-$(cat "$work/game.pid")" 2>/dev/null || true
    fi
    local pid
    for pid in $watcher $app $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
n=""
read -r -t 30 n <"$fifo" || true
[ -n "$n" ] || fail "Xvfb gave no display"
export DISPLAY=":$n"

# OpenArena's data as the base path (q3map2 reads its shaders there too), the maps in the
# user's home path, as a mapper's would be.
system=$work/system
mine=$work/mine
maps=$mine/baseoa/maps
mkdir -p "$system" "$maps" "$work/bin" "$work/home" "$work/config" "$work/data" \
    "$work/cache" "$work/run" "$work/tmp"
chmod 700 "$work/run"
ln -s "$(readlink -f "$data")" "$system/baseoa"

# room: one sealed room with a light; grid: 12 x 12 such rooms, each with a doorway to its
# neighbours, a light in each and spawn points among them.
python3 - "$maps" <<'EOF'
import sys
tex = "base_wall/concrete"
def brush(a, b):
    (x0, y0, z0), (x1, y1, z1) = a, b
    faces = [((x0, y0, z0), (x0, y0 + 1, z0), (x0, y0, z0 + 1)),
             ((x0, y0, z0), (x0, y0, z0 + 1), (x0 + 1, y0, z0)),
             ((x0, y0, z0), (x0 + 1, y0, z0), (x0, y0 + 1, z0)),
             ((x1, y1, z1), (x1, y1 + 1, z1), (x1 + 1, y1, z1)),
             ((x1, y1, z1), (x1 + 1, y1, z1), (x1, y1, z1 + 1)),
             ((x1, y1, z1), (x1, y1, z1 + 1), (x1, y1 + 1, z1))]
    return "{\n" + "".join(" ".join("( %d %d %d )" % p for p in face) +
                           " %s 0 0 0 0.5 0.5 0 0 0\n" % tex for face in faces) + "}\n"
def grid(name, n, size=256, height=128, thick=16, door=64):
    w = n * size
    out = ['{\n"classname" "worldspawn"\n',
           brush((-thick, -thick, -thick), (w + thick, w + thick, 0)),
           brush((-thick, -thick, height), (w + thick, w + thick, height + thick)),
           brush((-thick, -thick, 0), (0, w + thick, height)),
           brush((w, -thick, 0), (w + thick, w + thick, height)),
           brush((0, -thick, 0), (w, 0, height)),
           brush((0, w, 0), (w, w + thick, height))]
    for i in range(1, n):
        c = i * size
        for j in range(n):
            lo, hi = j * size, (j + 1) * size
            mid = (lo + hi) // 2
            out += [brush((c - 8, lo, 0), (c + 8, mid - door // 2, height)),
                    brush((c - 8, mid + door // 2, 0), (c + 8, hi, height)),
                    brush((lo, c - 8, 0), (mid - door // 2, c + 8, height)),
                    brush((mid + door // 2, c - 8, 0), (hi, c + 8, height))]
    out.append("}\n")
    for i in range(n):
        for j in range(n):
            x, y = i * size + size // 2, j * size + size // 2
            out.append('{\n"classname" "light"\n"origin" "%d %d 100"\n"light" "300"\n}\n' % (x, y))
            if (i + j) % 5 == 0:
                out.append('{\n"classname" "info_player_deathmatch"\n"origin" "%d %d 40"\n}\n'
                           % (x + 40, y + 40))
    open(f"{sys.argv[1]}/{name}.map", "w").write("".join(out))
grid("room", 1)
grid("grid", 12)
EOF

# The game program: Debian's dedicated server by way of run-engine.sh, for the map built.
game=$work/bin/openarena-server
cat >"$game" <<'EOF'
#!/usr/bin/env bash
echo $$ >"$Q3MAP2_BUILD_WORK/game.pid"
mapfile -t expect <"$Q3MAP2_BUILD_WORK/expect"
"$Q3MAP2_BUILD_ENGINE" "${expect[@]}" -- "$@" >"$Q3MAP2_BUILD_WORK/engine.out" 2>&1
echo $? >"$Q3MAP2_BUILD_WORK/engine.status"
EOF
chmod +x "$game"

settings=$work/config/Zarnith/Zarnith.conf
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<EOF
[Program%20Locations]
quake3=$game
q3map=$q3map2
bspc=$bspc
EOF

zarnith_env=(Q3MAP2_BUILD_WORK="$work" Q3MAP2_BUILD_ENGINE="$here/run-engine.sh")
# shellcheck source=linux-window.sh
. "$here/linux-window.sh"
value() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$settings"; }

# The first run stores every choice at Exit; then the paths, free for all with the bot, and
# the build's output read into the log (no batch file, no compile window).
start_zarnith
press x
wait_end
[ -n "$(value Bots "$bot")" ] || fail "OpenArena's data do not give the bot $bot"
python3 - "$settings" "$system" "$mine" "$bot" <<'EOF'
import sys
path, system, mine, bot = sys.argv[1:]
wanted = {
    **{("Launch", game): str(game == "Free%20for%20all")
       for game in ("Free%20for%20all", "1%20on%201", "Team%20Deathmatch", "Capture%20the%20flag")},
    ("Launch", "Run%20Quake%20after%20build"): "1",
    ("Launch", "Include%20bots%20at%20launch"): "1",
    ("Program%20Locations", "game%20base%20path"): system,
    ("Program%20Locations", "game%20home%20path"): mine,
    ("Settings", "Don%27t%20use%20batch%20file"): "True",
    ("Settings", "Use%20batch%20file"): "False",
    ("Settings", "Hide%20compile%20window"): "True",
    ("Settings", "Show%20compile%20window"): "False",
    ("Bots", bot): "Include",
}
section, lines = "", []
for line in open(path).read().splitlines():
    if line.startswith("["):
        section = line.strip("[]")
    elif "=" in line:
        key = line.split("=", 1)[0]
        if (section, key) in wanted:
            line = key + "=" + wanted.pop((section, key))
    lines.append(line)
if wanted:
    sys.exit("q3map2-build: FAIL: the settings hold no " + ", ".join(f"{s}/{k}" for s, k in wanted))
open(path, "w").write("\n".join(lines) + "\n")
EOF

# The window's titles while it builds, and a picture of it whenever a stage's title carries
# a percentage (the first of each stage kept), sampled as often as a picture allows.
watch_titles() {
    local title last="" stage
    while kill -0 "$app" 2>/dev/null; do
        title=$(xdotool getwindowname "$window" 2>/dev/null) || title=""
        if [ -n "$title" ] && [ "$title" != "$last" ]; then
            echo "$title" >>"$work/titles"
            last=$title
            if [ -n "$shots" ] && [[ $title =~ :\ ([A-Za-z]+)\ [0-9]+%$ ]]; then
                stage=${BASH_REMATCH[1]}
                [ -e "$shots/$map-$stage.png" ] ||
                    import -window "$window" "$shots/$map-$stage.png" 2>/dev/null || true
            fi
        fi
        sleep 0.02
    done
}

# A map built by the window: the map's item in the list (grid first, room under it), the
# Test preset chosen in the preset list, Build; the game it starts must have the map with
# the bot. The window closes with Exit once the game has ended.
build_in_window() {
    map=$1
    rm -f "$work/game.pid" "$work/engine.status" "$work/engine.out"
    printf '%s\n' --map "$map" --gametype 0 --routes --bot "$bot" >"$work/expect"
    start_zarnith
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Where the layout puts the first map and the first preset at 96 DPI (508 wide there).
    xdotool mousemove --window "$window" $((40 * WIDTH / 508)) $((27 * WIDTH / 508)) click 1
    [ "$map" = grid ] || xdotool key Down
    # The list is in alphabetical order: Final, then Test, chosen with the keyboard.
    xdotool mousemove --window "$window" $((440 * WIDTH / 508)) $((27 * WIDTH / 508)) click 1
    xdotool key Down
    echo "== $map" >>"$work/titles"
    watch_titles &
    watcher=$!
    press u
    local deadline=$((SECONDS + wait_for))
    until [ -e "$work/game.pid" ]; do
        alive "before the game started"
        if xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qvx "$window"; then
            fail "zarnith showed a message box instead of starting the game ($map)"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "the game was not started within ${wait_for}s"
        sleep 0.2
    done
    deadline=$((SECONDS + engine_timeout + wait_for))
    until [ -e "$work/engine.status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the game did not end within its bound"
        sleep 0.5
    done
    cat "$work/engine.out"
    [ "$(cat "$work/engine.status")" = 0 ] || fail "the engine's checks failed ($map)"
    press x
    wait_end
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    watcher=""
}

# The same command lines by hand, read from the build log, in a folder of their own that
# holds only the map, at the same path as the window's (the lines name it): what the window
# built is moved aside first.
by_hand() {
    local map=$1 built=$work/built-$map
    mkdir -p "$built"
    mv "$maps/$map".* "$built/"
    cp "$built/$map.map" "$maps/"
    # The log's own lines end CR LF, as on Windows.
    tr -d '\r' <"$built/$map.log" | grep -E '^(Bsp|Vis|Light|Bspc): "' >"$work/lines-$map"
    echo "q3map2-build: $map: the window ran"
    sed 's/^/    /' "$work/lines-$map"
    grep -q '^Bsp: .* -meta ' "$work/lines-$map" || fail "$map: the Test preset's Bsp has no -meta"
    grep -q '^Vis: .* -vis -fast ' "$work/lines-$map" || fail "$map: the Test preset's Vis is not -vis -fast"
    grep -q '^Light: .* -light -fast -filter ' "$work/lines-$map" ||
        fail "$map: the Test preset's Light is not -light -fast -filter"
    grep -q '^Bspc: .* -forcesidesvisible' "$work/lines-$map" ||
        fail "$map: Bspc after the meta Bsp has no -forcesidesvisible"
    tr -d '\r' <"$built/$map.log" | grep -Eq '^Bspc: exit status 0,' || fail "$map: Bspc failed on the meta BSP"
    local stage line
    while IFS= read -r line; do
        stage=${line%%: *}
        # The window runs Bspc in the maps folder, as the log's line runs here.
        (cd "$maps" && export HOME="$work/home" TMPDIR="$work/tmp" && eval "${line#*: }" </dev/null >"$work/hand-$map-$stage.out" 2>&1) ||
            { tail -n 20 "$work/hand-$map-$stage.out" >&2; fail "$map: $stage by hand failed"; }
    done <"$work/lines-$map"
    for kind in bsp aas; do
        [ -s "$built/$map.$kind" ] || fail "$map: the window built no $map.$kind"
        [ -s "$maps/$map.$kind" ] || fail "$map: the hand run built no $map.$kind"
    done
    # Two fields differ between any two runs of the same line: q3map2 stamps the .bsp with
    # the time it wrote it ("I LOVE MY Q3MAP2 2.5.17 on <time>)"), and bspc's .aas carries
    # that .bsp's checksum (bytes 8 to 11 of its header, which the engine checks against the
    # map it loads). Every other byte must be the same.
    python3 - "$built/$map" "$maps/$map" <<'EOF2' || fail "$map: the window's build differs from the one by hand"
import re, sys
window, hand = sys.argv[1:]
def bsp(path):
    return re.sub(rb"(I LOVE MY Q3MAP2 [^ ]+ on )[^)]*\)", rb"\1<time>)", open(path, "rb").read(), count=1)
def aas(path):
    data = open(path, "rb").read()
    return data[:8] + b"<sum>" + data[12:]
for kind, read in (("bsp", bsp), ("aas", aas)):
    a, b = read(f"{window}.{kind}"), read(f"{hand}.{kind}")
    if a != b:
        at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        sys.exit(f"q3map2-build: {window}.{kind} and {hand}.{kind} differ from byte {at}")
    print(f"q3map2-build: {hand.rsplit('/', 1)[1]}.{kind} identical by hand ({len(a)} bytes, {'the time stamp' if kind == 'bsp' else 'the checksum'} aside)")
EOF2
    rm -f "$maps/$map".*
    mv "$built/$map.map" "$maps/"
}

for map in grid room; do
    build_in_window "$map"
    by_hand "$map"
done
echo "q3map2-build: the window's titles:"
sed 's/^/    /' "$work/titles"
[ -z "$shots" ] || cp "$work/titles" "$shots/titles.txt"
grep -Eq ': (Vis|Light|Bspc) [0-9]+%$' "$work/titles" ||
    echo "q3map2-build: (no stage lasted long enough for its percentage to be seen)"
echo "q3map2-build: PASS"
