#!/usr/bin/env bash
# Builds Ostrel and runs its benchmarks; each prints its ratios against the reference tools
# (vipsheader, vipsthumbnail, ImageMagick convert, the ffmpeg command line) measured in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
for bench in "$here"/build/out/bench_*; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench"
done
