#!/usr/bin/env bash
# Builds the library and the benchmark programs as a user's Release build
# does (CMake Release, -O3 -DNDEBUG), runs every program in rounds (each
# round runs every benchmark once, ZOUT and its peers of a workload back to
# back) and the peak-memory programs, and writes docs/benchmarks.md with its
# pictures docs/benchmarks-ratios.svg and docs/benchmarks-threads.svg.
#
#   bash scripts/run-bench.sh            all of it
#   bash scripts/run-bench.sh strings    only the programs whose name has "strings"
#
# ZOUT_BENCH_ROUNDS (default 15) rounds; the report gives, per workload and
# peer, the median and quartiles of the ratio of the two times of a round.
# ZOUT_BENCH_MIN_TIME (default 0.2) seconds per run (the tree programs ask
# for more themselves). ZOUT_BENCH_JOBS (default 1) programs run at once,
# each on a core of its own; the programs with threaded workloads always run
# alone, after the others. A run with a filter writes
# build-bench/benchmarks-partial.md (and its pictures beside it) instead.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ZOUT_BENCH_ROUNDS:-15}
minTime=${ZOUT_BENCH_MIN_TIME:-0.2}
jobs=${ZOUT_BENCH_JOBS:-1}
filter=${1:-}
build=build-bench
results=$build/results

# Peers and tools come from Debian packages; the library itself needs none.
source scripts/apt-install.sh
need=()
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -e /usr/include/absl/container/btree_map.h ] || need+=(libabsl-dev)
[ -e /usr/include/spdlog/spdlog.h ] || need+=(libspdlog-dev)
# The report's pictures: matplotlib for Debian's own python3, which runs it.
[ -x /usr/bin/python3 ] || need+=(python3)
[ -e /usr/lib/python3/dist-packages/matplotlib ] || need+=(python3-matplotlib)
# The INI peers: inih, SimpleIni, GLib's GKeyFile, git config and crudini.
[ -e /usr/include/ini.h ] || need+=(libinih-dev)
[ -e /usr/include/SimpleIni.h ] || need+=(libsimpleini-dev)
[ -e /usr/include/glib-2.0/glib.h ] || need+=(libglib2.0-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v git >/dev/null || need+=(git)
command -v crudini >/dev/null || need+=(crudini)  # also a peer of the zoini program
# The allocators the small-object heap and the string storage are set against.
[ -e /usr/include/mimalloc.h ] || need+=(libmimalloc-dev)
[ -e /usr/include/jemalloc/jemalloc.h ] || need+=(libjemalloc-dev)
if [ ${#need[@]} -gt 0 ]; then
    aptInstall "${need[@]}" || echo "   could not install them: the benchmarks that need them are left out"
fi

echo "== Release build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOUT_BENCH=ON -DZOUT_TESTS=OFF -DZOUT_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit with uncommitted changes"

rm -rf "$results"
mkdir -p "$results"

# runProgram <exe> [cpu]: one program, all its rounds, pinned to cpu if given.
runProgram() {
    local exe=$1 name
    name=$(basename "$exe")
    local pin=()
    [ -z "${2:-}" ] || pin=(taskset -c "$2")
    echo "== $name${2:+ (core $2)}"
    "${pin[@]}" "$exe" --rounds="$rounds" --benchmark_min_time="$minTime" --out="$results/$name.json" \
        >"$results/$name.log" 2>&1 || { cat "$results/$name.log"; return 1; }
}

# The longest programs first, so that the others fill the cores beside them.
pooled=() alone=()
for exe in "$build"/bench/bench_btree "$build"/bench/bench_dict "$build"/bench/bench_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
    [[ " ${pooled[*]} ${alone[*]} " != *" $exe "* ]] || continue
    case $name in
    bench_heap* | bench_threads) alone+=("$exe") ;;
    *) pooled+=("$exe") ;;
    esac
done
failed=0
if [ "$jobs" -le 1 ]; then
    for exe in "${pooled[@]}"; do runProgram "$exe" || failed=1; done
else
    declare -A coreOf=()
    free=($(seq 1 "$jobs"))
    for exe in "${pooled[@]}"; do
        while [ ${#coreOf[@]} -ge "$jobs" ]; do
            wait -n || failed=1
            for pid in "${!coreOf[@]}"; do
                kill -0 "$pid" 2>/dev/null && continue
                free+=("${coreOf[$pid]}")
                unset "coreOf[$pid]"
            done
        done
        runProgram "$exe" "${free[0]}" &
        coreOf[$!]=${free[0]}
        free=("${free[@]:1}")
    done
    for pid in "${!coreOf[@]}"; do wait "$pid" || failed=1; done
fi
for exe in "${alone[@]}"; do runProgram "$exe" || failed=1; done
[ "$failed" = 0 ] || exit 1
for exe in "$build"/bench/mem_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
    echo "== $name"
    # One process per case, so that each peak is that case's own.
    for c in $("$exe" --list); do
        "$exe" "$c" >>"$results/$name.txt"
    done
done

out=docs/benchmarks.md
[ -z "$filter" ] || out=$build/benchmarks-partial.md
/usr/bin/python3 bench/report.py --results "$results" --cache "$build/CMakeCache.txt" \
    --notes bench/notes.md --commit "$commit" --jobs "$jobs" --out "$out"
echo "== wrote $out"
