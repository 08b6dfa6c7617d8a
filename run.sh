#!/bin/bash
# Builds Veltra Programmer and starts it. Pass --demo to work with simulated
# units inside the program (nothing is sent on any network).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-packages.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target veltra-programmer veltra-unit-sim
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting the utility on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1600x900x24" build/app/veltra-programmer "$@"
fi
exec build/app/veltra-programmer "$@"
