#!/usr/bin/env bash
# Runs a command against an X server of its own: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
read -r -u "$displayfd" display
runtime=$(mktemp -d)
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true; rm -rf "$runtime"' EXIT
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime "$@"
