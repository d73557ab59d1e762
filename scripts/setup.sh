#!/usr/bin/env bash
# Installs what building and testing Zarnith needs on Debian or Ubuntu; safe to run again.
set -euo pipefail

# zlib reads the game's .pk3 archives; openarena-* ship real ones for the bot roster's tests;
# the engine's dedicated server with OpenArena's data plays the command lines Zarnith composes;
# Qt 6 Widgets and its platform plugins (offscreen among them) make the Linux window, whose
# offscreen test needs fonts of its own; xdotool gives the Linux window real input on Xvfb;
# the Debian package's desktop entry is checked with desktop-file-validate.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine xvfb imagemagick x11-utils
          fonts-liberation openarena-data openarena-088-data ioquake3-server openarena-server
          qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xdotool desktop-file-utils)
missing=()
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# openarena-server comes with a game server enabled as a system service, listening on every
# network; the tests start the engine themselves on none, so the service it brings is kept
# from starting while it installs, and disabled.
server_new=0
[[ " ${missing[*]} " != *" openarena-server "* ]] || server_new=1
policy=""
if [ "$server_new" = 1 ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ "$server_new" = 1 ]; then
    if [ -d /run/systemd/system ]; then
        $sudo systemctl disable --now openarena-server.service >/dev/null 2>&1 || true
    elif [ -x /etc/init.d/openarena-server ]; then
        $sudo /etc/init.d/openarena-server stop >/dev/null 2>&1 || true
        $sudo update-rc.d openarena-server disable >/dev/null 2>&1 || true
    fi
fi
