#!/usr/bin/env bash
# Installs what is missing, then runs the whole test suite twice under CTest:
# against Qt 5 with AddressSanitizer and UndefinedBehaviorSanitizer (clang,
# warnings as errors, fuzz targets included; clang-tidy and clang-format check
# the sources, scripts/lint.sh), and against Qt 6 in a Release build (gcc,
# warnings as errors), which also checks the Debian package that
# scripts/package.sh builds. Independent tests run in parallel (nproc + 1 at a
# time; many of them wait on daemons and processes); tests that share something
# are kept apart by their CTest properties (tests/CMakeLists.txt).
# NUDORA_TEST_JOBS overrides the number. Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs a stage and prints how long it took, so that a run's log tells where
# its time went.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: stage \"$name\" took $((SECONDS - start)) s"
}

stage "install" bash scripts/install-deps.sh

jobs=${NUDORA_TEST_JOBS:-$(($(nproc) + 1))}

# The gcc -Werror build of the application is the Qt 6 stage's (it builds the
# program with everything else); the lines only Qt 5 compiles are built with
# -Werror by the clang stage.
run_tests() {
  (cd "$1" && shift && QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure --timeout 900 -j"$jobs" "$@")
}

cmake -S . -B build-tests -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DNUDORA_BUILD_TESTS=ON \
  -DNUDORA_SANITIZE=ON \
  -DNUDORA_WARNINGS_AS_ERRORS=ON
stage "sanitizer build" cmake --build build-tests
# clang-tidy reads the forms' generated headers, so it runs after the build.
stage "lint" bash scripts/lint.sh build-tests
stage "sanitizer tests" run_tests build-tests "$@"

# The package's last line of output is the path of the .deb.
mkdir -p build-package
package() { bash scripts/package.sh | tee build-package/package.log; }
stage "package" package
deb=$(tail -n 1 build-package/package.log)

cmake -S . -B build-tests-qt6 -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DNUDORA_PACKAGE_DEB="$deb" \
  -DNUDORA_QT_MAJOR=6 \
  -DNUDORA_BUILD_TESTS=ON \
  -DNUDORA_WARNINGS_AS_ERRORS=ON
stage "Qt 6 build" cmake --build build-tests-qt6
stage "Qt 6 tests" run_tests build-tests-qt6 "$@"
