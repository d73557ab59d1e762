#!/usr/bin/env bash
# The command lines that Zarnith composes for OpenArena, played on the real engine: zarnith-sim
# plays the scenarios and prints the line; run-engine.sh starts the engine with it.
#   tests/game/run-openarena.sh build/native
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sim=${1:?usage: run-openarena.sh BUILD_DIR}/zarnith-sim
[ -x "$sim" ] || { echo "engine: no $sim: build it first" >&2; exit 1; }
scenarios=$here/../scenarios

# The first line the scenario prints that is a game's line.
launch_line() {
    "$sim" "$scenarios/$1.sim" | grep -m1 -F ' +set sv_pure 0' ||
        { echo "engine: $1 printed no game line" >&2; exit 1; }
}

# One of OpenArena's own maps, team deathmatch, two of its bots.
"$here/run-engine.sh" --map oa_dm1 --gametype 3 --bot Angelyss --bot Sarge \
    --line "$(launch_line openarena_game)"

# 32 bots, more than the engine has commands for: each one enters. OpenArena defines three
# of them; the others are made for the test, as a data folder's own bots files make them.
bots=$(mktemp "${TMPDIR:-/tmp}/zarnith-bots.XXXXXX")
trap 'rm -f "$bots"' EXIT
all=(Anarki Angel Biker Bitterman Bones Cadavre Crash Daemia Doom Gorre Grunt Hossman Hunter
     Keel Klesk Lucy Major Mynx Orbb Patriot Phobos Ranger Razor Sarge Slash Sorlag Stripe
     TankJr Uriel Visor Wrack Xaero)
for name in "${all[@]}"; do
    case $name in Grunt | Major | Sarge) continue ;; esac
    printf '{\nname\t\t%s\nmodel\t\tsarge\naifile\t\tbots/sarge_c.c\n}\n' "$name"
done >"$bots"
expect=()
for name in "${all[@]}"; do expect+=(--bot "$name"); done
"$here/run-engine.sh" --map oa_dm1 --gametype 0 --bots-file "$bots" "${expect[@]}" \
    --line "$(launch_line launch_bots_many)"
# A mod's folder with a blank in its name: the engine knows the mod's own bot only when the
# line names the folder, and still finds OpenArena's map and bot beneath it.
printf '{\nname\t\tModbot\nmodel\t\tsarge\naifile\t\tbots/sarge_c.c\n}\n' >"$bots"
"$here/run-engine.sh" --map oa_dm1 --gametype 0 --mod "My Mod" "$bots" --bot Angelyss \
    --bot Modbot --line "$(launch_line openarena_mod)"
echo "engine: PASS"
