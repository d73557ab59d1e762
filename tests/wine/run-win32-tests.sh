#!/bin/bash
# Runs the Win32 platform tests under Wine, in a prefix and display of their own.
#   run-win32-tests.sh [build dir]   (default: build/windows; configured with the mingw-w64
#                                     toolchain and built beforehand)
# Extra ctest arguments may follow the build dir. Exits non-zero when a test fails.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/windows}
shift || true
[ -d "$build" ] || { echo "no build folder: $build" >&2; exit 2; }

. "$here/wine-env.sh"
wine_env_up
ctest --test-dir "$build" --output-on-failure -L win32 "$@"
status=$?
exit $status
