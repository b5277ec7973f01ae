#!/usr/bin/env bash
# Runs the benchmark on Qt's offscreen platform and in a real X server.
set -euo pipefail
bench=${1:?usage: run.sh BENCHMARK [seconds]}
seconds=${2:-3}

QT_QPA_PLATFORM=offscreen "$bench" "$seconds"

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
read -r -u "$fd" display
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bench" "$seconds"
