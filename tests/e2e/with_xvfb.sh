#!/usr/bin/env bash
# Runs a command against an X server of its own: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
runtime=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
mkfifo "$runtime/displayfd"
exec {displayfd}<>"$runtime/displayfd"
# The server ends with this script, even where the script is killed.
setpriv --pdeathsig KILL -- Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>"$runtime/xvfb.log" &
server=$!
# Xvfb writes its display number once it listens; one that ends first never will.
display=
until read -r -t 1 -u "$displayfd" display; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$runtime/xvfb.log" >&2
        exit 1
    fi
done
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime LC_ALL=C.UTF-8 "$@"
