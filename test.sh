#!/usr/bin/env bash
# Builds the test tree build/ (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
# Extra arguments go to ctest (for example: ./test.sh -L core -R common_tests).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON >/dev/null
cmake --build build -j"$jobs"
cd build
run=()
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
fi
"${run[@]}" ctest --output-on-failure --timeout 600 -j"$jobs" "$@"
