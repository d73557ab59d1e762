# Sourced: makes a new Wine prefix ready for Zarnith, once. Used by the demo and by the
# tests' own prefixes, never on the user's own prefix. Needs WINEPREFIX and DISPLAY.
#   wine_prefix_prepare [extra command...]   the command runs before the server restarts

wine_prefix_prepare() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    mkdir -p "$WINEPREFIX"
    # Detached, so the services it starts do not hold our stdout open.
    setsid sh -c 'wineserver -p 30; wine wineboot --init' </dev/null >/dev/null 2>&1
    # A new prefix's services may keep restarting, so that "wineserver -w" never
    # returns; the prefix is usable long before.
    timeout 20 wineserver -w || true
    # The glyphs of the caption buttons.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # The page titles are in Times New Roman; its metric twin stands in for it here.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /t REG_SZ \
        /d 'Liberation Serif' /f >/dev/null 2>&1
    if [ $# -gt 0 ]; then "$@"; fi
    # A clean start after the first boot: its services would otherwise keep restarting
    # and slow every later program down.
    wineserver -k >/dev/null 2>&1
    timeout 10 wineserver -w || true
}
