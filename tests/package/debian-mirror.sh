#!/usr/bin/env bash
# Prints the Debian mirror that this machine's apt takes its packages from:
# SALTINO_MIRROR where it is set, else the address of the first source whose
# Release file apt has read as Debian's archive itself (Origin and Label
# "Debian"; the security archive's Label is "Debian-Security"), for binary
# packages of its main component. apt answers from its sources and the lists
# that `apt-get update` fetched, so a vendor's repository, whatever its suite's
# name, and a disabled source are never taken; APT_CONFIG points apt at
# another configuration, as ever.
#   debian-mirror.sh
set -euo pipefail

if [ -n "${SALTINO_MIRROR:-}" ]; then
    echo "${SALTINO_MIRROR%/}"
    exit 0
fi

name=$(basename "$0")
how_to_name_one="Or name the mirror to use: SALTINO_MIRROR=URL $0, with the URL of
a Debian mirror's archive as a deb line in apt's sources gives it."

if ! command -v apt-get >/dev/null; then
    printf '%s: there is no apt-get here to ask for the mirror.\n%s\n' "$name" "$how_to_name_one" >&2
    exit 1
fi
# Fields separated by tabs: no URI, origin or label holds one.
if ! targets=$(apt-get indextargets \
    --format $'$(TARGET_OF)\t$(COMPONENT)\t$(ORIGIN)\t$(LABEL)\t$(REPO_URI)\t$(SUITE)'); then
    printf '%s: apt-get indextargets failed (its message is above).\n%s\n' "$name" "$how_to_name_one" >&2
    exit 1
fi

# awk reads all of its input, taking the first match: nothing upstream is cut
# off, as it would be by a reader that stopped at the match.
mirror=$(awk -F '\t' '
    !found && $1 == "deb" && $2 == "main" && $3 == "Debian" && $4 == "Debian" {
        found = 1
        print $5
    }' <<<"$targets")

if [ -z "$mirror" ]; then
    known=$(awk -F '\t' '$1 == "deb" && !seen[$5 FS $6]++ {
        printf "    %s %s (Origin \"%s\", Label \"%s\")\n", $5, $6, $3, $4
    }' <<<"$targets")
    {
        echo "$name: apt knows no source of Debian's archive: no list of a deb source's"
        echo "main component whose Release file says Origin \"Debian\" and Label \"Debian\"."
        if [ -n "$known" ]; then
            echo "The sources that apt has lists of:"
            echo "$known"
        else
            echo "apt has no lists of any source yet."
        fi
        echo "If apt's sources name Debian's archive, fetch its lists first: apt-get update (as root)."
        echo "$how_to_name_one"
    } >&2
    exit 1
fi
echo "${mirror%/}"
