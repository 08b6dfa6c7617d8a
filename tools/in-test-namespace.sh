#!/bin/bash
# Runs a command in a network namespace of its own with loopback and a
# link-local interface holding the default route, so nothing it sends can
# reach a real network. Usage: tools/in-test-namespace.sh DIR COMMAND [ARGS...]
# (the command runs in DIR).
set -euo pipefail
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
  cd "$0"
  exec "$@"
' "$@"
