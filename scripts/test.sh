#!/usr/bin/env bash
# Sets Ostrel up and runs every test: the normal build, then the same tests in a build with the
# address and undefined-behaviour sanitizers. In CI (CI=true), or with --fuzz, the libFuzzer
# targets run too, a minute each (scripts/fuzz.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$here/scripts/setup.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j"$jobs")

"$here/scripts/setup.sh" "$here/build-asan" -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs")

# The media engine and the worker under the thread sanitizer.
"$here/scripts/setup.sh" "$here/build-tsan" -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCH=OFF
(cd "$here/build-tsan" && ctest -L media --output-on-failure -j"$jobs")

# The fuzz targets, briefly: any finding fails the run.
if [ "${CI:-}" = true ] || [ "${1:-}" = --fuzz ]; then
    "$here/scripts/fuzz.sh" 60
fi
