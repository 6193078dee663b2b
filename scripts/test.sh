#!/usr/bin/env bash
# Sets Ostrel up and runs every test: the normal build, then the same tests in a build with the
# address and undefined-behaviour sanitizers (leak detection on), and the media tests under the
# thread sanitizer. Warnings are errors in every build here. In CI (CI=true), or with --fuzz, the
# libFuzzer targets run too, a minute each (scripts/fuzz.sh).
# Usage: scripts/test.sh [--fresh] [--fuzz]
#   --fresh  also repeat the set-up, build and tests in a minimal Debian 12 root (as root; CI does)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

fresh=false
fuzz=false
[ "${CI:-}" != true ] || fuzz=true
for arg in "$@"; do
    case $arg in
    --fresh) fresh=true ;;
    --fuzz) fuzz=true ;;
    *)
        echo "usage: scripts/test.sh [--fresh] [--fuzz]" >&2
        exit 2
        ;;
    esac
done

# The project's own builds treat warnings as errors; a user's build does not.
strict=-DOSTREL_WERROR=ON

"$here/scripts/setup.sh" "$here/build" "$strict"
(cd "$here/build" && ctest --output-on-failure -j"$jobs")

# Leak detection and its third-party suppressions come with the tests (tests/CMakeLists.txt).
"$here/scripts/setup.sh" "$here/build-asan" -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF "$strict"
(cd "$here/build-asan" && ctest --output-on-failure -j"$jobs")

# The media engine and the worker under the thread sanitizer.
"$here/scripts/setup.sh" "$here/build-tsan" -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCH=OFF "$strict"
(cd "$here/build-tsan" && ctest -L media --output-on-failure -j"$jobs")

# The fuzz targets, briefly: any finding fails the run.
if $fuzz; then
    "$here/scripts/fuzz.sh" 60
fi

# The README's set-up, build and tests on a minimal Debian 12 with nothing installed beforehand.
if $fresh; then
    "$here/scripts/fresh-root.sh" "$here/build-fresh"
fi
