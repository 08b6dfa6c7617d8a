#!/bin/sh
# run_fuzz.sh build <source-dir> <fuzz-build-dir>
# run_fuzz.sh run <fuzz-build-dir> <target> <seconds>
# Builds the fuzz targets with clang and the sanitizers, or runs one for a
# bounded time; any finding makes the target exit non-zero.
set -eu
case "$1" in
build)
    src="$2"; out="$3"
    launcher=
    command -v ccache >/dev/null 2>&1 && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    cmake -S "$src/tests/fuzz/project" -B "$out" -G Ninja $launcher \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out.log" 2>&1 \
        || { cat "$out.log"; exit 1; }
    ninja -C "$out" -j2
    ;;
run)
    out="$(cd "$2" && pwd)"; target="$3"; seconds="$4"
    corpus="$out/corpus-$target"
    mkdir -p "$corpus"
    # The committed seeds (cases from the tests) start the run; new finds go
    # to the build's own corpus only.
    seeds="$(cd "$(dirname "$0")" && pwd)/seeds/$target"
    [ -d "$seeds" ] || seeds=
    # Qt's font look-up caches inside fontconfig until exit; only such
    # system-library leaks are suppressed.
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../.." && pwd)/cmake/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export LSAN_OPTIONS
    # The window lays out text as it handles a datagram, and Qt fills its
    # font caches on the way (a new script, a new fallback font): held until
    # exit, they look like leaks to the per-input check. The window's leaks
    # are checked by the sanitizer build of the whole suite instead.
    extra=
    if [ "$target" = fuzz_datagram ]; then
        # Long enough to cross the handler's 2,048-byte limit (plus the scene byte).
        extra="-detect_leaks=0 -max_len=2100"
        ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
        export ASAN_OPTIONS
    fi
    cd "$out"
    exec "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 $extra "$corpus" $seeds
    ;;
*)
    echo "usage: $0 build|run ..." >&2; exit 2 ;;
esac
