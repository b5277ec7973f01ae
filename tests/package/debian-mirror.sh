#!/usr/bin/env bash
# Prints the Debian mirror that this machine's apt takes its packages from:
# SALTINO_MIRROR where it is set, else the first source of the Debian archive
# itself (a release's own suite with main, not its security or updates suite)
# in /etc/apt/sources.list, /etc/apt/sources.list.d/*.list and *.sources.
#   debian-mirror.sh
set -euo pipefail

if [ -n "${SALTINO_MIRROR:-}" ]; then
    echo "${SALTINO_MIRROR%/}"
    exit 0
fi

apt_dir=${SALTINO_APT_SOURCES_DIR:-/etc/apt}
shopt -s nullglob
one_line=("$apt_dir"/sources.list "$apt_dir"/sources.list.d/*.list)
deb822=("$apt_dir"/sources.list.d/*.sources)

# The suites of the archive proper, by codename and by name.
release_suite='^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldoldstable|oldstable|stable|testing|unstable)$'

mirror=$(
    {
        # One-line sources: deb [options] URI SUITE COMPONENT...
        for file in "${one_line[@]}"; do
            [ -f "$file" ] || continue
            sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
                awk '$1 == "deb" { printf "%s %s", $2, $3; for (i = 4; i <= NF; i++) printf " %s", $i; print "" }' |
                while read -r uri suite components; do
                    printf '%s\t%s\t%s\n' "$uri" "$suite" "$components"
                done
        done
        # deb822 sources: stanzas of Types, URIs, Suites and Components.
        for file in "${deb822[@]}"; do
            awk '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && enabled != "no")
                        for (u = 1; u <= split(uris, uri, " "); u++)
                            for (s = 1; s <= split(suites, suite, " "); s++)
                                printf "%s\t%s\t%s\n", uri[u], suite[s], components
                    types = uris = suites = components = enabled = ""
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                {
                    field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
                    if (field == "types") types = $0
                    else if (field == "uris") uris = $0
                    else if (field == "suites") suites = $0
                    else if (field == "components") components = $0
                    else if (field == "enabled") enabled = tolower($0)
                }
                END { flush() }' "$file"
        done
    } | while IFS=$'\t' read -r uri suite components; do
        if [[ $suite =~ $release_suite && " $components " == *" main "* ]]; then
            echo "${uri%/}"
            break
        fi
    done
)

if [ -z "$mirror" ]; then
    cat >&2 <<EOF
No Debian mirror found: apt's sources in $apt_dir name no suite of a Debian
release with its main component. Name the mirror to use, for example
    SALTINO_MIRROR=http://your-mirror/debian $0
EOF
    exit 1
fi
echo "$mirror"
