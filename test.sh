#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test: the native unit tests
# and scenarios, the real game engine with the lines Zarnith composes, then the Windows tests
# and the end-to-end test under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh all
ctest --preset native -j "$(nproc)"
tests/game/run-openarena.sh build/native
tests/game/run-linux-game.sh build/native
# Names the engine would cut outside quotes: each reaches it as one word.
tests/game/run-linux-game.sh build/native --map 'oa_ctf2+zarnith_cut' --bot Angelyss --bot 'Plus+Sign'
# The real q3map2 and bspc where they were built by hand; it says so and passes where not.
tests/game/run-q3map2-build.sh build/native
tests/wine/run-win32-tests.sh build/windows
tests/e2e/run-e2e.sh build/windows
tests/e2e/run-cancel.sh build/windows
tests/e2e/run-look.sh build/windows
tests/e2e/run-strip.sh build/windows
tests/e2e/run-buildlog.sh build/windows
tests/e2e/run-hostile.sh build/windows
tests/e2e/run-roster.sh build/windows
tests/replay/run-both.sh build/windows build/native
tests/replay/run-qt.sh build/native
tests/e2e/run-demo.sh build/windows
