#!/usr/bin/env bash
# Installs what is missing (Google Benchmark included), builds the benchmarks
# in Release without sanitizers and runs them all; each figure is printed
# beside its yardstick from the same run. Takes a few minutes, one of which is
# the idle minute. Arguments go to bench/run_bench.py (e.g. --markdown FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
NUDORA_WITH_BENCH=1 bash scripts/install-deps.sh

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUDORA_BUILD_BENCH=ON
cmake --build build-bench -j2
exec python3 bench/run_bench.py --build build-bench "$@"
