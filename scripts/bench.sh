#!/usr/bin/env bash
# Installs what is missing (Google Benchmark included), builds the benchmarks
# in Release without sanitizers and runs them all; each figure is printed
# beside its yardstick from the same run. Takes a few minutes, one of which is
# the idle minute. Arguments go to bench/run_bench.py (e.g. --markdown FILE).
# NUDORA_QT_MAJOR=6 builds and runs them against Qt 6 (in build-bench-qt6);
# Qt 5 (in build-bench) is the default.
set -euo pipefail
cd "$(dirname "$0")/.."
NUDORA_WITH_BENCH=1 bash scripts/install-deps.sh

qt_major=${NUDORA_QT_MAJOR:-5}
case "$qt_major" in
  5) build=build-bench ;;
  6) build=build-bench-qt6 ;;
  *) echo "NUDORA_QT_MAJOR must be 5 or 6, got '$qt_major'" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUDORA_BUILD_BENCH=ON \
  -DNUDORA_QT_MAJOR="$qt_major"
cmake --build "$build" -j2
exec python3 bench/run_bench.py --build "$build" "$@"
