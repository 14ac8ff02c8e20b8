#!/usr/bin/env bash
# Builds build-bench/ (Release, benchmarks on) and runs the side-by-side benchmarks; the run ends
# with one table (pair, reference, ratio, goal).
#   tools/bench.sh [--headline] [benchmark arguments, for example --benchmark_filter=Deflate]
#   --headline   only the pairs of bench/headline.tsv (the README's table), in a few minutes
# Without a display the run starts its own (xvfb-run) for the start-up benchmarks. Everything the
# benchmarks make goes to a temporary folder of this run, removed at the end.
# ORV_BENCH_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

headline=0
args=()
for a in "$@"; do
  if [ "$a" = "--headline" ]; then headline=1; else args+=("$a"); fi
done

if [ -z "${ORV_BENCH_INNER:-}" ]; then
  tools/install-deps
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON >/dev/null
  cmake --build build-bench -j"${ORV_BENCH_JOBS:-$(nproc)}" --target orv_bench
  if [ -z "${DISPLAY:-}" ] && [ -x /usr/bin/xvfb-run ]; then
    export ORV_BENCH_INNER=1
    exec /usr/bin/xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
  fi
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-bench-run-XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
export TMPDIR="$scratch"

if [ "$headline" = 1 ]; then
  groups=$(sed -e '/^#/d' -e '/^$/d' -e 's/\t.*//' bench/headline.tsv | paste -sd'|')
  args=("--benchmark_filter=^(${groups})/(ours|reference)(/real_time)?\$" --benchmark_min_time=0.2 "${args[@]}")
fi
build-bench/bin/orv_bench "${args[@]}"
