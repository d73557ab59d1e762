#!/usr/bin/env bash
# Runs the Wine suites N times in a row while the machine is kept busy, and tells per suite
# how many runs failed and how each failure began. Not part of ./test.sh: it finds the
# faults that show only now and then.
#   tests/soak.sh N [SUITE...]   suites: win32 e2e cancel buildlog hostile look both demo
#                                (default: all)
#   SOAK_LOAD     busy loops to run meanwhile (default: the number of processors)
#   SOAK_BUILD    the builds (default: build/windows and build/native)
# Exit status 0 when no run failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:?usage: tests/soak.sh N [SUITE...]}
shift
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(win32 e2e cancel buildlog hostile look both demo)
load=${SOAK_LOAD:-$(nproc)}
win=${SOAK_BUILD:-$root/build}/windows
native=${SOAK_BUILD:-$root/build}/native

suite_command() {
    case $1 in
        win32) echo "$root/tests/wine/run-win32-tests.sh $win" ;;
        e2e) echo "$root/tests/e2e/run-e2e.sh $win" ;;
        cancel) echo "$root/tests/e2e/run-cancel.sh $win" ;;
        buildlog) echo "$root/tests/e2e/run-buildlog.sh $win" ;;
        hostile) echo "$root/tests/e2e/run-hostile.sh $win" ;;
        look) echo "$root/tests/e2e/run-look.sh $win" ;;
        both) echo "$root/tests/replay/run-both.sh $win $native" ;;
        demo) echo "$root/tests/e2e/run-demo.sh $win" ;;
        *) return 1 ;;
    esac
}
for s in "${suites[@]}"; do
    suite_command "$s" >/dev/null || { echo "soak: no suite $s" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zarnith-soak.XXXXXX)
loaders=()
stop() {
    local pid
    for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq "$load"); do
    yes >/dev/null &
    loaders+=($!)
done

declare -A failed
started=$SECONDS
for run in $(seq "$runs"); do
    for s in "${suites[@]}"; do
        # shellcheck disable=SC2046  # the command's words
        if ! timeout 900 $(suite_command "$s") >"$work/$s.$run" 2>&1; then
            failed[$s]+=" $run"
            echo "soak: run $run: $s FAILED" >&2
        fi
    done
    echo "soak: run $run of $runs done after $((SECONDS - started)) s" >&2
done

echo "soak: $runs run(s) of ${suites[*]} beside $load busy loop(s) in $((SECONDS - started)) s"
status=0
for s in "${suites[@]}"; do
    read -ra bad <<<"${failed[$s]:-}"
    echo "$s: ${#bad[@]} of $runs failed"
    for run in "${bad[@]}"; do
        status=1
        # The first lines that tell what went wrong: a failure, a difference or a status.
        echo "  run $run:"
        grep -m 1 -A 6 -E 'FAIL|differs|status|not |Failed|timed out|waited|line [0-9]+:' \
            "$work/$s.$run" | tr -d '\r' | grep -v ': same$' | sed 's/^/    /'
    done
done
exit $status
