# Sourced by the tests that drive the Linux zarnith on their own X display: start it with its
# own HOME and XDG folders under $work, wait for its window, press its keys, wait for its end.
# The caller sets work, zarnith, wait_for, engine_timeout, a fail function and, in the array
# zarnith_env, what else the run's environment holds (NAME=value words).

alive() {
    kill -0 "$app" 2>/dev/null && return
    cat "$work/zarnith.out" >&2
    fail "zarnith ended $1"
}
start_zarnith() {
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" \
        QT_QPA_PLATFORM=xcb "${zarnith_env[@]}" ZARNITH_ENGINE_TIMEOUT="$engine_timeout" \
        "$zarnith" </dev/null >>"$work/zarnith.out" 2>&1 &
    app=$!
    local deadline=$((SECONDS + wait_for))
    window=""
    until [ -n "$window" ]; do
        window=$(xdotool search --onlyvisible --pid "$app" --name '^Zarnith' 2>/dev/null |
            head -n 1) || true
        alive "before its window showed"
        [ "$SECONDS" -lt "$deadline" ] || fail "no window within ${wait_for}s"
        [ -n "$window" ] || sleep 0.2
    done
    xdotool windowfocus --sync "$window"
}
# Alt with the button's letter, typed on the keyboard into the window that has the focus.
press() { xdotool key "alt+$1"; }
wait_end() {
    local deadline=$((SECONDS + wait_for))
    while kill -0 "$app" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "zarnith did not close within ${wait_for}s"
        sleep 0.2
    done
    wait "$app" || fail "zarnith ended with status $?"
    app=""
}
