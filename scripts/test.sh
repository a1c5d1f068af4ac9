#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite: a normal build, the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer, and a short run of the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

jobs=$(nproc)
# Tests that need a window get a virtual display of their own.
export ZYM_XVFB=${ZYM_XVFB:-1}

echo "== build (release with debug info)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${ZYM_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== build (address + undefined behaviour sanitizers)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYM_SANITIZE=ON -DZYM_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  echo "== tests under sanitizers"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" --timeout 900)
fi

if [ "${ZYM_SKIP_FUZZ:-0}" != 1 ] && [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzzers (short run)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZYM_BUILD_FUZZ=ON -DZYM_BUILD_TESTS=ON -DZYM_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target zym_fuzzers
  (cd build-fuzz && ctest --output-on-failure -L fuzz --timeout 300)
fi
echo "== all tests passed"
