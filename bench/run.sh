#!/usr/bin/env bash
# Runs the benchmark on Qt's offscreen platform and in a real X server.
set -euo pipefail
bench=${1:?usage: run.sh BENCHMARK [seconds]}
seconds=${2:-3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The benchmark pins itself to the processor it starts on; on a shared
# machine SALTINO_BENCH_CPU names the one to start it on.
pin=()
[ -n "${SALTINO_BENCH_CPU:-}" ] && pin=(taskset -c "$SALTINO_BENCH_CPU")

QT_QPA_PLATFORM=offscreen "${pin[@]}" "$bench" "$seconds"
"$here/../tests/e2e/with_xvfb.sh" "${pin[@]}" "$bench" "$seconds"
