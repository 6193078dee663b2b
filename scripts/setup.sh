#!/usr/bin/env bash
# Installs the Debian packages Ostrel needs (only those missing) and builds it.
# Usage: scripts/setup.sh [--run] [build-dir] [extra cmake arguments...]
#        scripts/setup.sh [--run] --packages-only       (installs, does not build)
#   --run  only what building and running Ostrel needs, and only the programs (scripts/run.sh);
#          without it also what the tests, benchmarks, fuzz targets and package checks need
#          (scripts/test.sh), and everything is built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
packages_only=
run_only=
while (($#)); do
    case $1 in
    --packages-only) packages_only=1 ;;
    --run) run_only=1 ;;
    *) break ;;
    esac
    shift
done
build=${1:-$here/build}
shift || true

# What building and running needs. A library the build needs goes into debian/control's
# Build-Depends too, and one the installed program needs into its Depends.
packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev libqt6uitools6 libqt6opengl6-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libvips-dev xdg-utils
    libhwy-dev          # SIMD with run-time dispatch for the Cinepak encoder
    zlib1g-dev          # the imaging library checks PNG data with zlib
    libexiv2-dev        # the imaging library takes location out of a copy's metadata
    qt6-qpa-plugins     # Qt's platform plugins
    libqt6svg6          # draws the SVG window icon
    qt6-translations-l10n  # Qt's own texts (standard buttons, "Show Details...") in the user's language
    adwaita-icon-theme  # file icons where the desktop names no icon theme
    ffmpeg              # scripts/make-samples.sh makes the sample set with it
)
# What only the tests, benchmarks, fuzz targets and package checks need.
test_packages=(
    git
    xvfb xauth libvips-tools imagemagick
    libimage-exiftool-perl  # exiftool writes and reads the location tests' metadata
    libgtest-dev
    desktop-file-utils  # desktop-file-validate checks the installed desktop entries
    debhelper           # dpkg-buildpackage builds the Debian package with dh
    lintian             # checks the Debian package
    clang               # the libFuzzer targets (scripts/fuzz.sh) are built with clang
    libclang-rt-14-dev  # clang's sanitizer and libFuzzer runtimes
    man-db              # the tests format the installed man page
    procps              # ps: the hand-off test looks for copies of the host process
    debootstrap         # the test command's fresh-root stage builds a minimal Debian 12 with it
    locales             # the sources localedef makes a locale that is not UTF-8 from, for a test
    mutt neomutt        # the real terminal mail programs name the files the hand-off gives them
    # GStreamer's MP4 demuxer and H.264 decoder read the movie copies, a reader beside FFmpeg's
    gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-libav
)
[ -n "$run_only" ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
[ -z "$packages_only" ] || exit 0

if [ -n "$run_only" ]; then
    # A new build folder gets the programs only; one that the tests were built in keeps them.
    scope=()
    [ -f "$build/CMakeCache.txt" ] || scope=(-DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF)
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${scope[@]}" "$@" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target ostrel-send ostrel-handoff
else
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=ON \
        -DOSTREL_BUILD_BENCH=ON "$@" >/dev/null
    cmake --build "$build" -j"$(nproc)"
fi
