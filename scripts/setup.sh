#!/usr/bin/env bash
# Installs what building and testing Zarnith needs on Debian or Ubuntu; safe to run again.
set -euo pipefail

# zlib reads the game's .pk3 archives; openarena-* ship real ones for the bot roster's tests;
# the engine's dedicated server with OpenArena's data plays the command lines Zarnith composes.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine xvfb imagemagick x11-utils
          fonts-liberation openarena-data openarena-088-data ioquake3-server openarena-server)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
