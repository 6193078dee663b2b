#!/usr/bin/env bash
# Installs the Debian packages Ostrel needs (only those missing) and builds it.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
#        scripts/setup.sh --packages-only       (installs, does not build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
packages_only=
if [ "${1:-}" = --packages-only ]; then
    packages_only=1
    shift
fi
build=${1:-$here/build}
shift || true

# A library the build needs goes into debian/control's Build-Depends too.
packages=(
    build-essential cmake pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev libqt6uitools6 libqt6opengl6-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libvips-dev xdg-utils
    xvfb xauth ffmpeg libvips-tools imagemagick
    libgtest-dev
    desktop-file-utils  # desktop-file-validate checks the installed desktop entries
    debhelper           # dpkg-buildpackage builds the Debian package with dh
    lintian             # checks the Debian package
    libhwy-dev          # SIMD with run-time dispatch for the Cinepak encoder
    clang               # the libFuzzer targets (scripts/fuzz.sh) are built with clang
    libclang-rt-14-dev  # clang's sanitizer and libFuzzer runtimes
    man-db              # the tests format the installed man page
    zlib1g-dev          # the imaging library checks PNG data with zlib
    procps              # ps: the hand-off test looks for copies of the host process
    debootstrap         # the test command's fresh-root stage builds a minimal Debian 12 with it
)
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

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
