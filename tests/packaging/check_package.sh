#!/bin/bash
# Builds the Debian package with CPack from a finished build tree and checks
# it: every installed file is in it, lintian finds no error, the menu entry
# and the AppStream metadata validate, the postinst gives the programs
# cap_net_raw when dpkg installs the package into a temporary root, purging
# it leaves nothing behind, and the installed program, run as an unprivileged
# user in a network namespace of its own, starts its traffic monitor (opens
# its packet socket) with no permission warning.
# Usage: check_package.sh BUILD_DIR with-cli|without-cli
set -euo pipefail
build=$(cd "$1" && pwd)
cli=$2
skip() { sh "$(dirname "$0")/../support/skip_or_fail.sh" "$@"; exit $?; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root (dpkg --root, network namespaces, setpriv)"
for tool in cpack dpkg dpkg-deb lintian desktop-file-validate appstreamcli getcap setcap setpriv unshare ip; do
  command -v "$tool" >/dev/null || skip "$tool is missing (tools/install-packages.sh test installs it)"
done
getent passwd nobody >/dev/null || skip "no user 'nobody' to run the program as"

# The installed tree must be reachable by user nobody and sit on a file
# system that honours file capabilities (not mounted nosuid).
work=$(mktemp -d "${TMPDIR:-/tmp}/veltra-package-check.XXXXXX")
if findmnt -no OPTIONS --target "$work" 2>/dev/null | grep -qw nosuid; then
  rmdir "$work"
  work=$(mktemp -d "$build/packaging-check.XXXXXX")
fi
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work" # the unprivileged run must reach the installed tree

echo "== cpack"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
echo "$deb"

echo "== contents"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's,^\./,/,' >"$work/contents"
id=com.kestrix.VeltraProgrammer
expected=(
  /usr/bin/veltra-programmer
  /usr/bin/veltra-unit-sim
  /usr/share/applications/$id.desktop
  /usr/share/metainfo/$id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$id.svg
  /usr/share/man/man1/veltra-programmer.1.gz
  /usr/share/man/man1/veltra-unit-sim.1.gz
  /usr/share/doc/veltra-programmer/copyright
  /usr/share/doc/veltra-programmer/changelog.gz
  /usr/share/doc/veltra-programmer/README.md
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
if [ "$cli" = with-cli ]; then
  expected+=(/usr/bin/veltra /usr/share/man/man1/veltra.1.gz /usr/share/bash-completion/completions/veltra
             /usr/share/zsh/vendor-completions/_veltra /usr/share/fish/vendor_completions.d/veltra.fish)
fi
for f in "${expected[@]}"; do
  grep -qx -- "$f" "$work/contents" || fail "the package lacks $f"
done
echo "all ${#expected[@]} files present"

echo "== control fields"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q 'libcap2-bin' || fail "Depends lacks libcap2-bin"
echo "$depends" | grep -q 'libqt6widgets6' || fail "Depends were not computed from the binaries"
dpkg-deb -f "$deb" Recommends | grep -q 'libpcap' || fail "libpcap is not recommended"

echo "== lintian"
lintian_ok=yes
lintian --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_ok=""
grep -v 'running with root privileges' "$work/lintian.log" || true
[ -n "$lintian_ok" ] || fail "lintian reports errors"
# The programs get cap_net_raw: built hardened (PIE, fortified, RELRO, BIND_NOW).
if grep -q 'hardening-' "$work/lintian.log"; then fail "lintian reports hardening tags"; fi

echo "== desktop entry and AppStream metadata"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q '<caption>' "$work/tree/usr/share/metainfo/$id.metainfo.xml" || fail "no screenshot caption"
grep -q '<content_rating' "$work/tree/usr/share/metainfo/$id.metainfo.xml" || fail "no content rating"
for page in "$work"/tree/usr/share/man/man1/*.gz; do
  out=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) || fail "groff: $page"
  [ -z "$out" ] || fail "manual page warnings in $page: $out"
done

echo "== bash completion for veltra"
if [ "$cli" != with-cli ]; then
  echo "no veltra in this build: completion not checked"
elif [ -f /usr/share/bash-completion/bash_completion ]; then
  completions=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete_words() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
      _veltra veltra "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "${COMPREPLY[*]}"
    }
    complete_words veltra ""
    complete_words veltra program 0011AABBCCDD --security ""
    complete_words veltra program 0011AABBCCDD --mode ""
    complete_words veltra list --
    complete_words veltra batch plan.csv --
  ' completion "$work/tree/usr/share/bash-completion/completions/veltra")
  expected_completions="batch decode doctor help info list program read status survey version watch
wpa wep-shared wep-open
bridged routed dhcp
--seconds --interface --json --probe --help --demo
--report --timeout --check --defaults --link-wait --require-link --help --demo"
  [ "$completions" = "$expected_completions" ] || fail "completion offers: $completions"
  echo "commands and values complete"
else
  echo "bash-completion is not installed: completion not checked"
fi

echo "== install into a temporary root: postinst gives cap_net_raw"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The maintainer scripts run here, with DPKG_ROOT naming the root; the
# libraries come from this machine, so dependencies are not checked.
dpkg --root="$root" --force-script-chrootless --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
raw_programs=(veltra-programmer)
[ "$cli" = with-cli ] && raw_programs+=(veltra)
for p in "${raw_programs[@]}"; do
  caps=$(getcap "$root/usr/bin/$p")
  echo "$caps"
  echo "$caps" | grep -q 'cap_net_raw[=+]ep' || fail "postinst did not give $p cap_net_raw"
done
getcap "$root/usr/bin/veltra-unit-sim" | grep -q cap_ && fail "veltra-unit-sim needs no capability" || true

echo "== the installed program, as user nobody, starts its monitor"
home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
chown -R nobody "$home"
uid=$(id -u nobody)
program=$root/usr/bin/veltra-programmer
setpriv --reuid="$uid" --regid="$(id -g nobody)" --clear-groups test -x "$program" ||
  fail "user nobody can't reach $program (a folder on its path is closed to others)"
# A namespace of its own with one link-local interface: nothing leaves this
# machine, and the program's network check finds an address.
in_namespace="$(dirname "$0")/../../tools/in-test-namespace.sh"
"$in_namespace" / bash -s "$program" "$home" "$uid" "$work/run.log" <<'INNER' || fail "the unprivileged run (log above)"
set -euo pipefail
program=$1 home=$2 uid=$3 log=$4
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
  QT_QPA_PLATFORM=offscreen \
  setpriv --reuid="$uid" --regid="$(id -g nobody)" --clear-groups "$program" >"$log" 2>&1 &
pid=$!
opened=""
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  # /proc/PID/net/packet lists this namespace's packet sockets and their owner.
  if awk -v uid="$uid" 'NR > 1 && $8 == uid { found = 1 } END { exit !found }' "/proc/$pid/net/packet" 2>/dev/null; then
    opened=yes
    break
  fi
  sleep 0.1
done
status=$(grep -E '^(Uid|CapEff)' "/proc/$pid/status" 2>/dev/null || true)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$status"
cat "$log"
[ -n "$opened" ] || { echo "no packet socket was opened by uid $uid: the monitor did not start" >&2; exit 1; }
echo "$status" | grep -qE "^Uid:\s+$uid\s" || { echo "the program did not run as uid $uid" >&2; exit 1; }
echo "monitor socket open as uid $uid"
INNER

echo "== purge leaves nothing behind"
dpkg --root="$root" --force-script-chrootless --purge veltra-programmer >>"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
  -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left behind after purge: $left"
grep -q 'veltra-programmer' "$root/var/lib/dpkg/status" && fail "dpkg still knows the package after purge" || true
echo "PASS"
