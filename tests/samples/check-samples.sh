#!/usr/bin/env bash
# Makes the sample set into an empty folder and checks that every file is there and what it claims
# to be: photos of the stated size with real detail (not one flat colour), an AVI with a Motion
# JPEG picture and PCM sound two seconds long, and a text file.
# Usage: check-samples.sh MAKE-SAMPLES FOLDER
set -euo pipefail
make_samples=$1
out=$2
rm -rf "$out"
"$make_samples" "$out"

passes=0 failures=0
expect() { # what, actual, wanted
    if [ "$2" = "$3" ]; then
        echo "ok: $1 = $2"
        passes=$((passes + 1))
    else
        echo "FAILED: $1 is '$2', expected '$3'"
        failures=$((failures + 1))
    fi
}
detailed() { # picture: the spread of its pixel values, well above a flat or nearly flat picture's
    local spread
    spread=$(vips deviate "$1")
    if awk -v d="$spread" 'BEGIN { exit !(d > 25) }'; then
        echo "ok: $1 has detail (deviation $spread)"
        passes=$((passes + 1))
    else
        echo "FAILED: $1 is nearly flat (deviation $spread)"
        failures=$((failures + 1))
    fi
}

shape() { # picture: its size and the loader libvips picks for it
    echo "$(vipsheader -f width "$1")x$(vipsheader -f height "$1") $(vipsheader -f vips-loader "$1")"
}
expect "beach.jpg" "$(shape "$out/beach.jpg")" "2400x1800 jpegload"
expect "garden.png" "$(shape "$out/garden.png")" "1600x1200 pngload"
detailed "$out/beach.jpg"
detailed "$out/garden.png"

probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$out/clip.avi"; }
expect "clip.avi container" "$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$out/clip.avi")" "avi"
expect "clip.avi picture" "$(probe v codec_name,width,height)" "mjpeg,320,240"
expect "clip.avi sound" "$(probe a codec_name)" "pcm_s16le"
expect "clip.avi frames" "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$out/clip.avi")" "30"
expect "notes.txt" "$(cat "$out/notes.txt")" "Notes for the trip."

echo "$passes passed, $failures failed"
((failures == 0))
