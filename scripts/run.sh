#!/usr/bin/env bash
# Sets Ostrel up and sends the given files by e-mail through ostrel-send. With no files it makes a
# small sample set (two photos, a video, a text file) and sends that.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# A user's build: a compiler's new warning must not stop it (the test command makes them errors).
"$here/scripts/setup.sh" "$here/build" -DOSTREL_WERROR=OFF

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No graphical display is available: Ostrel shows dialogs and hands the message to your"
    echo "mail program, so run this command from a desktop session."
    exit 1
fi

files=("$@")
if ((${#files[@]} == 0)); then
    samples=$here/build/samples
    "$here/scripts/make-samples.sh" "$samples"
    files=("$samples/beach.jpg" "$samples/garden.png" "$samples/clip.avi" "$samples/notes.txt")
fi
exec "$here/build/out/ostrel-send" "${files[@]}"
