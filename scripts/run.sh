#!/usr/bin/env bash
# Installs what is missing, builds Nudora and starts it. Builds against Qt 5;
# NUDORA_QT_MAJOR=6 in the environment builds against Qt 6 instead (in its own
# build folder). Arguments go to Nudora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
qt_major="${NUDORA_QT_MAJOR:-5}"
build=build
[ "$qt_major" = 5 ] || build="build-qt$qt_major"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUDORA_QT_MAJOR="$qt_major"
cmake --build "$build"
exec "./$build/src/nudora" "$@"
