#!/bin/sh
# A check that can't run here (no root, a missing tool): skips on a
# developer's machine (exit 77, the tests' SKIP_RETURN_CODE) but fails under
# CI (CI=true), where a skip would count as a pass and hide a missing install
# step. The shell scripts' counterpart of VELTRA_SKIP_OR_FAIL.
# Usage: skip_or_fail.sh REASON...
ci=$(printf '%s' "${CI:-}" | tr -d '[:space:]' | tr '[:upper:]' '[:lower:]')
case "$ci" in
  "" | 0 | false) echo "SKIP: $*"; exit 77 ;;
esac
echo "FAIL: cannot run under CI: $*" >&2
exit 1
