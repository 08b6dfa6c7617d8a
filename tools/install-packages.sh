#!/bin/bash
# Installs the Debian packages the build, the tests or the program need and
# that are missing. Usage: tools/install-packages.sh build|run|test
set -euo pipefail
base=(build-essential cmake ninja-build qt6-base-dev qt6-qpa-plugins libqt6gui6 fonts-liberation2
      libpcap0.8 libpcap-dev iproute2 qtkeychain-qt6-dev libsecret-1-0)
case "${1:-build}" in
  run)  want=("${base[@]}" xvfb xauth) ;;
  test) want=("${base[@]}" clang libclang-rt-14-dev tcpdump libcap2-bin util-linux xvfb xauth imagemagick
              dpkg-dev lintian appstream desktop-file-utils groff-base bash-completion zsh fish
              dbus-daemon dbus-bin gnome-keyring libsecret-tools) ;;
  *)    want=("${base[@]}") ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
