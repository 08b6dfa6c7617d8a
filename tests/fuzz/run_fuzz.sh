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
    out="$2"; target="$3"; seconds="$4"
    corpus="$out/corpus-$target"
    mkdir -p "$corpus"
    # The committed seeds (cases from the tests) start the run; new finds go
    # to the build's own corpus only.
    seeds="$(cd "$(dirname "$0")" && pwd)/seeds/$target"
    [ -d "$seeds" ] || seeds=
    cd "$out"
    exec "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" $seeds
    ;;
*)
    echo "usage: $0 build|run ..." >&2; exit 2 ;;
esac
