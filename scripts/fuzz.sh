#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) with their
# seed corpora and runs each for a fixed time, all at once; fails when any target finds a crash,
# a leak, a stall, a single allocation over 1 GB or a sanitizer report. The inputs that caused a finding are kept in
# build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$here/build-fuzz

"$here/scripts/setup.sh" "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF

targets=("$@")
((${#targets[@]})) || targets=(avi_decode movie_decode fourcc_probe photo transcode)
mkdir -p "$build/findings" "$build/logs"
pids=()
for target in "${targets[@]}"; do
    case $target in
    photo) seeds=$build/seeds/photo dict=() ;;
    movie_decode) seeds=$build/seeds/movie dict=() ;;
    fourcc_probe) seeds=$build/seeds/video dict=(-dict="$here/fuzz/riff.dict") ;;
    *) seeds=$build/seeds/avi dict=(-dict="$here/fuzz/riff.dict") ;;
    esac
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds} s (log: $build/logs/$target.log)"
    QT_QPA_PLATFORM=offscreen "$build/out/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" \
        -max_len=32768 -timeout=120 -rss_limit_mb=4096 -malloc_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$corpus" "$seeds" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz_$target: no finding; $(grep -E '^#[0-9]+.*DONE' "$build/logs/$target.log" | tail -1)"
    else
        echo "fuzz_$target: FINDING (see $build/logs/$target.log and $build/findings/)"
        tail -n 40 "$build/logs/$target.log"
        failed=1
    fi
done
exit $failed
