#!/usr/bin/env bash
# Fails when one of the given programs loads a GUI library (FreeType, fontconfig, png, jpeg, X11
# or xcb): the core links the non-GUI JUCE modules only, so its test programs must not.
#   tests/layers/loads-no-gui-library.sh PROGRAM...
set -euo pipefail

status=0
for program in "$@"; do
    libraries="$(ldd "$program")"
    gui="$(grep -E '^\s*lib(freetype|fontconfig|png|jpeg|X[a-zA-Z0-9]*|xcb[a-z0-9-]*)\.so' <<<"$libraries" || true)"
    if [ -n "$gui" ]; then
        echo "$program loads GUI libraries:"
        echo "$gui"
        status=1
    else
        echo "$(basename "$program"): no GUI library"
    fi
done
exit "$status"
