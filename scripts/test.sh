#!/usr/bin/env bash
# Installs what is missing, checks that the application builds without warnings,
# builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, warnings as errors) and runs it with CTest.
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
cd build-tests
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 "$@"
