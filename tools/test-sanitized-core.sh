#!/bin/bash
# Builds the core and the command line with AddressSanitizer (leak checks
# on) and UndefinedBehaviorSanitizer, with the suites that test them (CTest
# label "core"), and runs those suites as test.sh runs all of them. Any
# sanitizer report fails its suite. Extra arguments go to CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh test
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRA_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j2 --target core_tests
exec tools/in-test-namespace.sh build-asan ctest --output-on-failure -j2 -L core "$@"
