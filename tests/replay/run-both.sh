#!/usr/bin/env bash
# Every scenario whose first line is "# both" runs twice: through zarnith-sim and through
# the player against the real zarnith.exe under Wine (one prefix for the run; between
# scenarios the player empties HKCU\Software\Zarnith and this script removes what the
# scenario made on drives C:, D: and E:). Both outputs must be NAME.out byte for byte.
#   tests/replay/run-both.sh <windows build dir> <native build dir> [NAME...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
scenarios="$here/../scenarios"
win=$(cd "${1:?usage: run-both.sh <windows build dir> <native build dir> [NAME...]}" && pwd)
native=$(cd "${2:?usage: run-both.sh <windows build dir> <native build dir> [NAME...]}" && pwd)
shift 2
exe="$win/zarnith.exe"
player="$win/tests/replay/replay.exe"
standin="$win/standins/q3map.exe"
sim="$native/zarnith-sim"
for f in "$exe" "$player" "$standin" "$sim"; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }
done

names=("$@")
if [ ${#names[@]} = 0 ]; then
    for f in "$scenarios"/*.sim; do
        [ "$(head -n 1 "$f")" = "# both" ] && names+=("$(basename "$f" .sim)")
    done
fi
[ ${#names[@]} -gt 0 ] || { echo "run-both: no scenario marked '# both'" >&2; exit 2; }

# shellcheck source=../wine/wine-env.sh
source "$here/../wine/wine-env.sh"
wine_env_up
# Wine's Z: is the root of this machine's files.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
drive="$WINEPREFIX/drive_c"
baseline=$(ls -A "$drive")
work=$(mktemp -d /tmp/zarnith-both.XXXXXX)
trap 'rm -rf "$work"; wine_env_down' EXIT
# Drives D: and E: are folders of this run, emptied after each scenario.
for letter in d e; do
    mkdir -p "$work/drive_$letter"
    rm -f "$WINEPREFIX/dosdevices/$letter:"
    ln -s "$work/drive_$letter" "$WINEPREFIX/dosdevices/$letter:"
done

started=$SECONDS
failed=0
for name in "${names[@]}"; do
    scenario="$scenarios/$name.sim"
    expected="$scenarios/$name.out"
    if ! "$sim" "$scenario" >"$work/$name.sim-out" 2>"$work/$name.sim-err" ||
        ! cmp -s "$expected" "$work/$name.sim-out"; then
        echo "run-both: $name: the sim does not print $name.out" >&2
        cat "$work/$name.sim-err" >&2
        diff "$expected" "$work/$name.sim-out" >&2
        failed=1
    fi
    status=0
    timeout 180 wine "$player" "$(winpath "$exe")" "$(winpath "$standin")" "$(winpath "$scenario")" \
        >"$work/$name.real" 2>"$work/$name.err" || status=$?
    # What the scenario made on drive C: goes before the next one.
    comm -13 <(echo "$baseline") <(ls -A "$drive") | while IFS= read -r entry; do
        [ -n "$entry" ] && rm -rf "${drive:?}/$entry"
    done
    find "$work/drive_d" "$work/drive_e" -mindepth 1 -delete
    if [ "$status" != 0 ]; then
        echo "run-both: $name: the player ended with status $status" >&2
        tr -d '\r' <"$work/$name.err" >&2
        failed=1
    elif ! cmp -s "$expected" "$work/$name.real"; then
        echo "run-both: $name: zarnith.exe under Wine differs (< expected, > real)" >&2
        diff "$expected" "$work/$name.real" >&2
        tr -d '\r' <"$work/$name.err" >&2
        failed=1
    else
        echo "run-both: $name: same"
    fi
done
echo "run-both: ${#names[@]} scenario(s) in $((SECONDS - started)) s after the prefix"
exit $failed
