#!/usr/bin/env bash
# The lint pass: clang-tidy (the checks in .clang-tidy) over every source under
# src/ but the Windows-only *_win.cpp, with the compile commands of a
# configured and built folder, and clang-format's check of src/, tests/ and
# bench/. Any finding fails it.
#   bash scripts/lint.sh [BUILD_DIR]
# BUILD_DIR (default build-tests) must have been built at least once: the
# sources include the forms' generated headers. scripts/test.sh runs it on the
# sanitizer build; any build of the project folder serves.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; configure and build $build first" >&2
  exit 2
fi
jobs=${NUDORA_LINT_JOBS:-$(nproc)}

# Each file's findings are printed together, and only when it has any.
tidy_one='out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) && exit 0
printf "%s\n" "$out" >&2
exit 1'
status=0
find src -name '*.cpp' ! -name '*_win.cpp' -print0 | sort -z |
  xargs -0 -n 1 -P "$jobs" sh -c "$tidy_one" "$build" || status=1

find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run -Werror || status=1

if [ "$status" -ne 0 ]; then
  echo "lint: findings above (clang-tidy: .clang-tidy; clang-format -i fixes the layout)" >&2
  exit 1
fi
echo "lint: clean"
