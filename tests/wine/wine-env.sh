# Sourced by the scripts that run Windows programs under Wine. Gives the run a Wine
# prefix and an Xvfb display of its own and cleans both up on exit; never touches the
# user's own prefix. Call wine_env_up once; it exports WINEPREFIX and DISPLAY.
#   WINE_ENV_DIR   folder for the prefix (default: a new temporary folder)

# shellcheck source=../../scripts/wine-prefix.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-prefix.sh"

# A virtual desktop: title bars for screenshots, one desktop for every process, and no 2 s
# hang on DestroyWindow without a window manager.
wine_env_desktop() {
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f \
        >/dev/null 2>&1
}

wine_env_up() {
    export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine takes the ANSI code page from the locale (C gives Windows-1252) and names files
    # in the locale's charset (UTF-8 keeps every name).
    export LC_ALL=C.UTF-8
    # Only the folder this run made is removed at its end, never one a caller handed down.
    WINE_ENV_MADE=
    if [ -z "${WINE_ENV_DIR:-}" ]; then
        WINE_ENV_DIR=$(mktemp -d /tmp/zarnith-wine.XXXXXX)
        WINE_ENV_MADE=1
    fi
    export WINEPREFIX="$WINE_ENV_DIR/prefix"
    # Xvfb picks a free display itself and writes its number once it takes connections,
    # so two runs started at once never share one.
    mkdir -p "$WINE_ENV_DIR"
    local fifo="$WINE_ENV_DIR/display" n=""
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    trap wine_env_down EXIT
    read -r -t 30 n <"$fifo" || true
    rm -f "$fifo"
    [ -n "$n" ] || { echo "wine-env: Xvfb gave no display" >&2; return 1; }
    export DISPLAY=":$n"
    wine_prefix_prepare wine_env_desktop
    # The services, detached, so that they do not hold the caller's output open.
    setsid sh -c 'wineserver -p 30; wine wineboot' </dev/null >/dev/null 2>&1
}

# The DPI the next program takes when it starts. Wine 8 takes the system DPI from this value
# (before the machine-wide Fonts key), and its own processes keep the old one until the
# server restarts.
wine_env_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
    # A server still ending when the next one is asked for would be taken as it is, with
    # the old DPI: on a busy machine the end can take longer than a few seconds.
    timeout 60 wineserver -w || true
    setsid sh -c 'wineserver -p 30; wine wineboot' </dev/null >/dev/null 2>&1
}

wine_env_down() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    [ -n "${WINE_ENV_XVFB_PID:-}" ] && kill "$WINE_ENV_XVFB_PID" 2>/dev/null
    if [ -n "${WINE_ENV_MADE:-}" ] && [ -z "${WINE_ENV_KEEP:-}" ]; then rm -rf "$WINE_ENV_DIR"; fi
}
