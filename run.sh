#!/usr/bin/env bash
# Builds build-run/ (RelWithDebInfo) and starts Orvix, with the path given if any.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)"
exec build-run/bin/Orvix "$@"
