#!/usr/bin/env bash
# Runs a command as root in a fresh chroot of a Debian release, with a clone
# of the repository, as committed, in /build/saltino and a folder of the
# host's in /out:
#   debian-chroot.sh RELEASE OUTPUT_FOLDER COMMAND [ARGUMENT...]
# The release's base system (mmdebstrap's buildd variant) is made once and
# kept in /var/cache/saltino/chroots (SALTINO_CACHE in place of
# /var/cache/saltino where it is set) for a week, beside the packages apt has
# downloaded into it; each run unpacks a new copy and throws it away after.
# The packages come from the mirror this machine's apt uses, or SALTINO_MIRROR
# (debian-mirror.sh).
# Folders that SALTINO_CHROOT_SHARE names (separated by colons) are bound
# read-only at the same place inside.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$1
mkdir -p "$2"
output=$(realpath "$2")
shift 2

cache=${SALTINO_CACHE:-/var/cache/saltino}/chroots
mirror=$("$here/tests/package/debian-mirror.sh")
case "$release" in
unstable | sid)
    # The unstable suite served here may carry a Release file past its
    # Valid-Until: that check is off for this one source, nowhere else.
    sources="deb [check-valid-until=no] $mirror sid main" ;;
*)
    sources="deb $mirror $release main" ;;
esac

base=$cache/$release.tar
mkdir -p "$cache/$release-archives/partial"
# Two runs at once make the base system once, one after the other.
exec {lock}>"$cache/$release.lock"
flock "$lock"
if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    echo "Making the $release base system in $base from $mirror"
    mmdebstrap --variant=buildd --include=git,ca-certificates "$release" "$cache/$release.new.tar" "$sources"
    mv "$cache/$release.new.tar" "$base"
fi
flock -u "$lock"

# shellcheck source=tests/package/mounts.sh
source "$here/tests/package/mounts.sh"
root=$(mktemp -d /var/tmp/saltino-chroot.XXXXXX)
archives=
cleanup() {
    unmount_all
    rm -rf --one-file-system "$root"
    if [ -n "$archives" ]; then
        flock "$lock"
        find "$archives/new" -maxdepth 1 -name '*.deb' -exec cp -n {} "$cache/$release-archives/" \;
        rm -rf "$archives"
    fi
}
trap cleanup EXIT

tar -C "$root" -xf "$base"
bind_system "$root"
# Packages downloaded before are there at once; what this run downloads goes
# to a layer of its own, so that chroots of one release may run at once, each
# with its own apt lock, and joins the cache once the run ends.
archives=$(mktemp -d /var/tmp/saltino-archives.XXXXXX)
mkdir -p "$archives/new" "$archives/work" "$root/var/cache/apt/archives" "$root/out"
mount_for_chroot -t overlay overlay -o "lowerdir=$cache/$release-archives,upperdir=$archives/new,workdir=$archives/work" \
    "$root/var/cache/apt/archives"
mount_for_chroot --bind "$output" "$root/out"
IFS=: read -r -a shared <<<"${SALTINO_CHROOT_SHARE:-}"
for folder in "${shared[@]}"; do
    mkdir -p "$root$folder"
    mount_for_chroot --bind -o ro "$folder" "$root$folder"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Downloaded packages stay for the next run; no service starts inside.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/90saltino-keep"
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mkdir -p "$root/build"
git clone --quiet --no-hardlinks "$here" "$root/build/saltino"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive TERM=dumb "$@"
