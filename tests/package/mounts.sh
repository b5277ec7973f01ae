# shellcheck shell=bash
# The mounts that a chroot of the tests needs, undone in the reverse order.
# Sourced by debian-chroot.sh and fresh-machine.sh.
mounted=()

# mount_for_chroot MOUNT ARGUMENT... TARGET: mount, and remember TARGET.
mount_for_chroot() {
    mount "$@"
    mounted+=("${!#}")
}

# bind_system ROOT: the host's /proc, /sys and /dev inside ROOT.
bind_system() {
    local point
    for point in proc sys dev dev/pts dev/shm; do
        mount_for_chroot --bind "/$point" "$1/$point"
    done
}

unmount_all() {
    local index
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount -l "${mounted[index]}" || true
    done
    mounted=()
}
