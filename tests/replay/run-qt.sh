#!/usr/bin/env bash
# Every scenario whose first line is "# both" played on the Qt window under the offscreen
# platform, by input to its widgets over the in-memory machine, at 96 and at 144 DPI; each
# must print NAME.out byte for byte. Each run has a home, config and runtime folder of its own.
#   tests/replay/run-qt.sh <native build dir> [NAME...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
scenarios="$here/../scenarios"
native=$(cd "${1:?usage: run-qt.sh <native build dir> [NAME...]}" && pwd)
shift
player="$native/tests/replay/qt/zarnith-qt-player"
[ -x "$player" ] || { echo "missing $player" >&2; exit 2; }

names=("$@")
if [ ${#names[@]} = 0 ]; then
    for f in "$scenarios"/*.sim; do
        [ "$(head -n 1 "$f")" = "# both" ] && names+=("$(basename "$f" .sim)")
    done
fi
[ ${#names[@]} -gt 0 ] || { echo "run-qt: no scenario marked '# both'" >&2; exit 2; }

work=$(mktemp -d /tmp/zarnith-qt.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The screen's DPI is the platform's own description of it; with Qt's scaling off the window
# scales itself, as on Windows.
for dpi in 96 144; do
    echo "{\"screens\": [{\"name\": \"player\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, \"logicalDpi\": $dpi, \"dpr\": 1}]}" >"$work/screen-$dpi.json"
done

failed=0
for name in "${names[@]}"; do
    for dpi in 96 144; do
        scenario="$scenarios/$name.sim"
        expected="$scenarios/$name.out"
        run="$name-$dpi"
        home="$work/home-$run"
        mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
        chmod 700 "$home/run"
        status=0
        timeout 120 env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
            XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
            QT_QPA_PLATFORM="offscreen:configfile=$work/screen-$dpi.json" \
            QT_ENABLE_HIGHDPI_SCALING=0 \
            "$player" "$scenario" >"$work/$run.qt" 2>"$work/$run.err" || status=$?
        if [ "$status" != 0 ]; then
            echo "run-qt: $name at $dpi DPI: the player ended with status $status" >&2
            cat "$work/$run.err" >&2
            failed=1
        elif ! cmp -s "$expected" "$work/$run.qt"; then
            echo "run-qt: $name at $dpi DPI: the Qt window differs (< expected, > Qt)" >&2
            diff "$expected" "$work/$run.qt" >&2
            failed=1
        else
            echo "run-qt: $name at $dpi DPI: same"
        fi
    done
done
exit $failed
