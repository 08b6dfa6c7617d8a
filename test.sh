#!/bin/bash
# Builds Veltra Programmer and runs every test with CTest. The tests run in a
# network namespace of their own (a link-local interface with a default
# route), so nothing they send can reach a real network.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
exec unshare -n bash -c '
  set -e
  ip link set lo up
  # A veth pair whose far end stays here stands in for a LAN (not every
  # kernel has dummy interfaces).
  ip link add veltra0 type veth peer name veltra1
  ip addr add 169.254.77.1/16 dev veltra0
  ip link set veltra1 up
  ip link set veltra0 up
  ip route add default dev veltra0
  cd build
  ctest --output-on-failure -j2 "$@"
' ctest-in-namespace "$@"
