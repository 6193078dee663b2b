#!/usr/bin/env bash
# Sets Ostrel up and sends the given files by e-mail through ostrel-send. With no files it makes a
# small sample set (two photos, a video, a text file) and sends that.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No graphical display is available: Ostrel shows dialogs and hands the message to your"
    echo "mail program, so run this command from a desktop session."
    exit 1
fi

files=("$@")
if ((${#files[@]} == 0)); then
    samples=$here/build/samples
    mkdir -p "$samples"
    [ -f "$samples/beach.jpg" ] || vips black "$samples/beach.jpg" 2400 1800 --bands 3 >/dev/null
    [ -f "$samples/garden.png" ] || convert -size 1600x1200 gradient:skyblue-forestgreen "$samples/garden.png"
    [ -f "$samples/clip.avi" ] || ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=15 \
        -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:v mjpeg -c:a pcm_s16le "$samples/clip.avi"
    [ -f "$samples/notes.txt" ] || echo "Notes for the trip." >"$samples/notes.txt"
    files=("$samples/beach.jpg" "$samples/garden.png" "$samples/clip.avi" "$samples/notes.txt")
fi
exec "$here/build/out/ostrel-send" "${files[@]}"
