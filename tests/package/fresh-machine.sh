#!/usr/bin/env bash
# Runs a fresh clone's CI command as a new machine would: in a clean system
# of a Debian release that mmdebstrap makes with nothing installed beyond
# its required and important packages, an empty cache of the project's own,
# on the processors named (all where none are):
#   fresh-machine.sh RELEASE OUTPUT_FOLDER [CPU_LIST]
# As root. The clone is of the repository as committed; the run's output goes
# to OUTPUT_FOLDER/ci.log, its status to OUTPUT_FOLDER/status. The system is
# removed after, whatever the outcome.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$1
mkdir -p "$2"
output=$(realpath "$2")
cpus=${3:-0-$(($(nproc --all) - 1))}
mirror=$("$here/tests/package/debian-mirror.sh")

# shellcheck source=tests/package/mounts.sh
source "$here/tests/package/mounts.sh"
root=$(mktemp -d /var/tmp/saltino-fresh.XXXXXX)
cleanup() {
    unmount_all
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

mmdebstrap --variant=important "$release" "$root" \
    "deb $mirror $release main" "deb $mirror $release-updates main"
bind_system "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/build"
git clone --quiet --no-hardlinks "$here" "$root/build/saltino"

status=0
taskset -c "$cpus" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 TERM=dumb sh -c 'cd /build/saltino && bash .ci/run' >"$output/ci.log" 2>&1 || status=$?
echo "$status" >"$output/status"
tail -n 30 "$output/ci.log"
exit "$status"
