#!/bin/bash
# Builds Veltra Programmer and runs every test with CTest. The tests run in a
# network namespace of their own (a link-local interface with a default
# route), so nothing they send can reach a real network.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh test
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j2
exec tools/in-test-namespace.sh build ctest --output-on-failure -j2 "$@"
