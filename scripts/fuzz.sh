#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) with their
# seed corpora and runs each for a fixed time, all at once; fails when any target finds a crash,
# a leak, a stall, a single allocation over 1 GB or a sanitizer report. The inputs that caused a
# finding are kept in build-fuzz/findings/. Ctrl-C (or TERM) stops every fuzzer it started, and
# any failure names its step.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
set -Eeuo pipefail
step="reading the arguments"
say() { echo "fuzz: $*"; }
fail() {
    say "step '$step' failed: $*" >&2
    exit 1
}
trap 'say "step '"'"'$step'"'"' failed: exit $? at line $LINENO ($BASH_COMMAND)" >&2' ERR

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
[[ $seconds =~ ^[0-9]+$ ]] || fail "seconds per target must be a number, not '$seconds'"
build=$here/build-fuzz

step="building the fuzz targets"
"$here/scripts/setup.sh" "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF ||
    fail "scripts/setup.sh $build (clang, fuzz targets) exited $?"

# Fuzzers run in the background, where a script's shell has them ignore Ctrl-C: they are stopped
# here, by their process ids, whenever the script ends before they do.
pids=()
stop_fuzzers() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    pids=()
}
trap 'say "interrupted during step '"'"'$step'"'"'; stopping the fuzzers" >&2; stop_fuzzers; exit 130' INT TERM
trap stop_fuzzers EXIT

targets=("$@")
((${#targets[@]})) || targets=(avi_decode movie_decode fourcc_probe photo transcode predict_video)
step="starting the fuzzers"
mkdir -p "$build/findings" "$build/logs"
for target in "${targets[@]}"; do
    [ -x "$build/out/fuzz_$target" ] || fail "no fuzz target $target ($build/out/fuzz_$target)"
    case $target in
    photo) seeds=$build/seeds/photo dict=() ;;
    movie_decode) seeds=$build/seeds/movie dict=() ;;
    fourcc_probe | predict_video) seeds=$build/seeds/video dict=(-dict="$here/fuzz/riff.dict") ;;
    *) seeds=$build/seeds/avi dict=(-dict="$here/fuzz/riff.dict") ;;
    esac
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds} s (log: $build/logs/$target.log)"
    # The tests' leak suppressions: leaks of third-party libraries, each with its reason.
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/tests/leak-suppressions.txt" \
        "$build/out/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" \
        -max_len=32768 -timeout=120 -rss_limit_mb=4096 -malloc_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$corpus" "$seeds" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done

step="running the fuzzers"
failed=0
for i in "${!pids[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        done_line=$(grep -E '^#[0-9]+.*DONE' "$build/logs/$target.log" | tail -n 1 || true)
        echo "fuzz_$target: no finding; $done_line"
    else
        echo "fuzz_$target: FINDING (see $build/logs/$target.log and $build/findings/)"
        tail -n 40 "$build/logs/$target.log"
        failed=1
    fi
done
pids=()
((failed == 0)) || fail "a fuzzer found something"
