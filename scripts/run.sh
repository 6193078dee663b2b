#!/usr/bin/env bash
# Sets Ostrel up and sends the given files by e-mail through ostrel-send. With no files it makes a
# small sample set (two photos, a video, a text file) and sends that. It installs and builds only
# what running needs; scripts/test.sh adds what the tests need.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Before minutes of set-up: without a display nothing can be shown (ostrel-send checks again).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No graphical display is available: Ostrel shows dialogs and hands the message to your"
    echo "mail program, so run this command from a desktop session."
    exit 3 # ostrel-send's own status for this case
fi

# A user's build: a compiler's new warning must not stop it (the test command makes them errors).
"$here/scripts/setup.sh" --run "$here/build" -DOSTREL_WERROR=OFF

# xdg-email hands the message to the desktop's mailto handler (or to $MAILER).
if [ -z "${MAILER:-}" ] && [ -z "$(xdg-mime query default x-scheme-handler/mailto 2>/dev/null)" ]; then
    echo "Note: no mail program is set up to receive the message (the mailto handler). Set one with" >&2
    echo "  xdg-mime default <your mail program>.desktop x-scheme-handler/mailto" >&2
fi

files=("$@")
if ((${#files[@]} == 0)); then
    samples=$here/build/samples
    "$here/scripts/make-samples.sh" "$samples"
    files=("$samples/beach.jpg" "$samples/garden.png" "$samples/clip.avi" "$samples/notes.txt")
fi
exec "$here/build/out/ostrel-send" -- "${files[@]}"
