# shellcheck shell=bash disable=SC2154  # $game, $log, $driver, $exe, $shots: set by run-e2e.sh
# Helpers of run-e2e.sh, sourced after wine-env.sh: starting and ending zarnith.exe, the
# driver, the registry and the stand-ins' log.

app=""

fail() {
    echo "e2e: FAIL: $*" >&2
    exit 1
}

# drive_script <what>: the driver's script from stdin; any failed check fails the run.
drive_script() { wine "$driver" script | tr -d '\r' || fail "$1"; }

start_app() {
    [ -z "$app" ] || fail "zarnith.exe is already running"
    timeout 120 wine "$exe" &
    app=$!
}

# wait_app <what>: zarnith.exe has ended by itself with status 0.
wait_app() {
    local status=0
    wait "$app" || status=$?
    app=""
    [ "$status" = 0 ] || fail "$1: zarnith.exe ended with status $status (124: it did not end)"
}

# The three program locations in C:\Games\Quake3, said when the registry does not take them.
seed_locations() {
    local tool
    for tool in quake3 q3map bspc; do
        wine reg add 'HKCU\Software\Zarnith\Program Locations' /v "$tool" /t REG_SZ \
            /d "C:\\Games\\Quake3\\$tool.exe" /f >/dev/null 2>&1 ||
            { echo "e2e: the registry took no location for $tool" >&2; exit 1; }
    done
}

# One line per stored value: "Key|name|text", the key below Software\Zarnith.
reg_dump() {
    wine reg query 'HKCU\Software\Zarnith' /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_CURRENT_USER\\Software\\Zarnith/ {
            key = $0; sub(/^HKEY_CURRENT_USER\\Software\\Zarnith\\?/, "", key); next }
        /^    / {
            line = substr($0, 5)
            i = index(line, "    REG_SZ    ")
            if (i == 0) { print key "|" line "|?"; next }
            print key "|" substr(line, 1, i - 1) "|" substr(line, i + 14) }'
}

# expect_values <dump> <what>: every "Key|name|text" line from stdin is in the dump.
expect_values() {
    local dump=$1 what=$2 line
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        grep -qxF -- "$line" <<<"$dump" || fail "$what: the registry lacks '$line'"
    done
}

stage_config() {  # stage_config <tool> <ms>: the stand-in's run time, logging to $log
    printf 'log=e2e.log\nms=%s\n' "$2" >"$game/$1.cfg"
}

# expect_log <what>: the log holds exactly the lines from stdin (tabs written as \t).
expect_log() {
    local wanted
    wanted=$(sed 's/\\t/\t/g')
    [ -f "$log" ] || fail "$1: no log"
    if [ "$(cat "$log")" != "$wanted" ]; then
        diff <(echo "$wanted") "$log" >&2 || true
        fail "$1: the stand-ins' log differs (< wanted, > got)"
    fi
}

# wait_log <text>: a line of the log is exactly that (tabs as \t); 30 s at most.
wait_log() {
    local line
    line=$(printf '%s' "$1" | sed 's/\\t/\t/g')
    for _ in $(seq 300); do
        [ -f "$log" ] && grep -qxF -- "$line" "$log" && return 0
        sleep 0.1
    done
    fail "the log never showed '$1'"
}

shot() { import -window root "$shots/$1.png" || fail "screenshot $1"; }
