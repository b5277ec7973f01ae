#!/usr/bin/env bash
# Runs the benchmark on Qt's offscreen platform and in a real X server.
set -euo pipefail
bench=${1:?usage: run.sh BENCHMARK [seconds]}
seconds=${2:-3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

QT_QPA_PLATFORM=offscreen "$bench" "$seconds"
"$here/../tests/e2e/with_xvfb.sh" "$bench" "$seconds"
