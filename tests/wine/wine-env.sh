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
    if [ -z "${WINE_ENV_DIR:-}" ]; then
        WINE_ENV_DIR=$(mktemp -d /tmp/zarnith-wine.XXXXXX)
        WINE_ENV_MADE=1
    fi
    export WINEPREFIX="$WINE_ENV_DIR/prefix"
    local n
    for n in $(seq 100 199); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    trap wine_env_down EXIT
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    wine_prefix_prepare wine_env_desktop
    # The services, detached, so that they do not hold the caller's output open.
    setsid sh -c 'wineserver -p 30; wine wineboot' </dev/null >/dev/null 2>&1
}

wine_env_down() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    [ -n "${WINE_ENV_XVFB_PID:-}" ] && kill "$WINE_ENV_XVFB_PID" 2>/dev/null
    if [ -n "${WINE_ENV_MADE:-}" ] && [ -z "${WINE_ENV_KEEP:-}" ]; then rm -rf "$WINE_ENV_DIR"; fi
}
