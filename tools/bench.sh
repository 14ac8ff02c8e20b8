#!/usr/bin/env bash
# Builds build-bench/ (Release, benchmarks on) and runs the side-by-side benchmarks.
# Arguments go to the benchmark program (for example: --benchmark_filter=Deflate).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install-deps
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target orv_bench
exec build-bench/bin/orv_bench "$@"
