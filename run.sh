#!/usr/bin/env bash
# Sets up what is missing, builds Zarnith and opens it.
#   ./run.sh                    the Linux Zarnith, on your own settings
#   ./run.sh --demo             the Linux Zarnith on a demo game folder with stand-in programs
#                               and settings of its own
#   ./run.sh --windows          zarnith.exe under Wine, in your own Wine prefix; the first run
#                               asks for the game's programs
#   ./run.sh --windows --demo   zarnith.exe on a demo game folder, in a Wine prefix of its own
set -euo pipefail
cd "$(dirname "$0")"
windows=0 demo=0 args=()
for arg in "$@"; do
    case "$arg" in
        --windows) windows=1 ;;
        --demo) demo=1 ;;
        *) args+=("$arg") ;;
    esac
done
if [ "$windows" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Zarnith opens a window: run it on a desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
scripts/setup.sh
if [ "$windows" = 1 ]; then
    scripts/build.sh windows
    [ "$demo" = 0 ] || exec scripts/demo.sh build/windows
    exec wine build/windows/zarnith.exe "${args[@]}"
fi
scripts/build.sh native
[ "$demo" = 0 ] || exec scripts/native-demo.sh build/native
exec build/native/zarnith "${args[@]}"
