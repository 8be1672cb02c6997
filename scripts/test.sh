#!/usr/bin/env bash
# Installs what is missing, checks that the application builds without warnings,
# then runs the whole test suite twice under CTest: against Qt 5 with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang, warnings as errors,
# fuzz targets included), and against Qt 6 in a Release build (gcc, warnings as
# errors), which also checks the Debian package that scripts/package.sh builds.
# Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The application itself, built as users build it (gcc), must compile without
# a single warning.
cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUDORA_WARNINGS_AS_ERRORS=ON
cmake --build build-check --target nudora

cmake -S . -B build-tests -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DNUDORA_BUILD_TESTS=ON \
  -DNUDORA_SANITIZE=ON \
  -DNUDORA_WARNINGS_AS_ERRORS=ON
cmake --build build-tests
(cd build-tests && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 "$@")

# The package's last line of output is the path of the .deb.
mkdir -p build-package
bash scripts/package.sh | tee build-package/package.log
deb=$(tail -n 1 build-package/package.log)

cmake -S . -B build-tests-qt6 -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DNUDORA_PACKAGE_DEB="$deb" \
  -DNUDORA_QT_MAJOR=6 \
  -DNUDORA_BUILD_TESTS=ON \
  -DNUDORA_WARNINGS_AS_ERRORS=ON
cmake --build build-tests-qt6
cd build-tests-qt6
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 "$@"
