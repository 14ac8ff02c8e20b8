#!/usr/bin/env bash
# Builds the test tree build/ (AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test.
# Extra arguments go to ctest (for example: ./test.sh -L core -R common_tests).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps run test
jobs=$(nproc)
# ORV_RELEASE_JOURNEYS=1 (.ci/run sets it): the Orvix users run, without sanitizers, is built in
# build-rel/ (the programs only: Orvix and TextavoX beside it) and the release journeys
# (tests/journeys/CMakeLists.txt) run against it as well. It is the optimised build of run.sh
# without its debug information, which changes no instruction of the program and only lengthens the
# build. The two trees build at the same time: each build leaves processors idle while a few long
# sources or links finish, and the other takes them (its output goes to build-rel/build.log, printed
# if it fails).
release=()
release_build=
if [ "${ORV_RELEASE_JOURNEYS:-}" = 1 ]; then
  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
  ninja -C build-rel -j"$jobs" Orvix TextavoX >build-rel/build.log 2>&1 &
  release_build=$!
  trap 'kill "$release_build" 2>/dev/null' EXIT
  release=(-DORV_RELEASE_ORVIX="$PWD/build-rel/bin/Orvix")
else
  release=(-DORV_RELEASE_ORVIX=)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON "${release[@]}" >/dev/null
cmake --build build -j"$jobs"
if [ -n "$release_build" ] && ! wait "$release_build"; then
  cat build-rel/build.log >&2
  echo "test.sh: the release build failed" >&2
  exit 1
fi
# (A trap left set at the end would give the script its status in place of the tests'.)
trap - EXIT
cd build
run=()
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
fi
# Tests that mostly wait run beside those that compute: the resource "cpu" has 100 slots a
# processor, each test takes its share (orv_test_cpu in cmake/OrvTargets.cmake), and up to four
# tests a processor run at once. Toolkit tests each start an X server of their own
# (tests/support/own-display). On up to four processors there are slots for one processor more:
# a journey books 0.70 of a processor and uses 0.40 on average, and on two processors the slots
# held two journeys and one toolkit suite while the processors idled a third of the run. (On more
# processors the many tests side by side even that out, and more journeys at once ran late.)
slots=$((jobs * 100))
if [ "$jobs" -le 4 ]; then
  slots=$((slots + 100))
fi
spec='{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}]}]}'
printf "$spec\n" "$slots" >cpu-resources.json
# CTest starts the tests of highest cost first, by the times it keeps in Testing/Temporary/. A
# fresh tree has none and would run the journeys first (their COST in tests/journeys), then the
# toolkit suites, then the core programs, a few kinds of test at a time: until the tree has times
# of its own, tests/support/seed-test-order.py orders it from tests/ctest-costs.txt (the times of a
# run on two processors): the long core shards first, then journeys merged with the rest.
if [ ! -e Testing/Temporary/CTestCostData.txt ]; then
  mkdir -p Testing/Temporary
  /usr/bin/python3 ../tests/support/seed-test-order.py ../tests/ctest-costs.txt Testing/Temporary/CTestCostData.txt
fi
# A test that fails is run once more before it counts as failed: the journeys read the screen of a
# program driven by X input, and on a machine running four tests a processor a reading or a key
# can come late. The failed try is printed; a test that fails twice fails the run.
"${run[@]}" ctest --output-on-failure --timeout 600 -j$((jobs * 4)) --repeat until-pass:2 \
  --resource-spec-file cpu-resources.json "$@"
