# shellcheck shell=bash
# The test command's stages, timed, one after the other or beside each other,
# and their table at the end, whatever the outcome. Sourced by build.sh.
#   stage NAME COMMAND...          runs a stage here; a failing one ends the run
#   stage_beside NAME COMMAND...   starts a stage in the background, its
#                                  output kept in a log of its own
#   stage_join NAME                waits for it, shows its output; a failing
#                                  one ends the run
# At the end (stage_table, the EXIT trap) the run waits for every stage still
# running beside it, so that none leaves a chroot mounted behind, repeats the
# last lines that each failed stage printed, since a later stage's output may
# have buried them, prints the table, and fails where any stage failed.

stage_logs=${stage_logs:-$(mktemp -d)}
stage_started=$SECONDS
stage_rows=()
stage_failed_last_lines=${stage_failed_last_lines:-80}
declare -A stage_pid stage_start stage_log

stage_log_of() {
    echo "$stage_logs/$(tr -c 'A-Za-z0-9\n' - <<<"$1").log"
}

stage_record() {
    local name=$1 started=$2 status=$3 beside=$4 ended=${5:-$SECONDS}
    stage_rows+=("$name|$((started - stage_started))|$((ended - started))|$status|$beside")
}

stage() {
    local name=$1 started=$SECONDS status log
    shift
    log=$(stage_log_of "$name")
    echo "=== $name, from $(date +%T)"
    set +e
    (set -e && "$@") 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    stage_record "$name" "$started" "$status" ""
    return "$status"
}

stage_beside() {
    local name=$1
    shift
    local log
    log=$(stage_log_of "$name")
    echo "=== $name, from $(date +%T), beside the others; its output follows when it ends"
    (
        set +e
        (set -e && "$@") >"$log" 2>&1
        echo "$? $SECONDS" >"$log.status"
    ) &
    stage_pid[$name]=$!
    stage_start[$name]=$SECONDS
    stage_log[$name]=$log
}

stage_join() {
    local name=$1 status ended
    wait "${stage_pid[$name]}" || true
    read -r status ended <"${stage_log[$name]}.status" || { status=1 ended=$SECONDS; }
    echo "=== $name, which ran beside the others, ended with status $status; its output:"
    cat "${stage_log[$name]}"
    stage_record "$name" "${stage_start[$name]}" "$status" "beside" "$ended"
    unset "stage_pid[$name]"
    return "$status"
}

minutes() {
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
}

stage_table() {
    local run_status=$? name row offset seconds status beside outcome
    for name in "${!stage_pid[@]}"; do
        echo "=== waiting for $name to end"
        stage_join "$name" || run_status=1
    done
    [ ${#stage_rows[@]} -gt 0 ] || return 0
    while read -r row; do
        IFS='|' read -r name offset seconds status beside <<<"$row"
        [ "$status" -ne 0 ] || continue
        echo
        echo "=== $name FAILED (status $status); the last $stage_failed_last_lines lines it printed" \
            "(all of it in $(stage_log_of "$name")):"
        tail -n "$stage_failed_last_lines" "$(stage_log_of "$name")"
    done < <(printf '%s\n' "${stage_rows[@]}" | sort -s -t'|' -k2,2n)
    echo
    printf '%-52s %13s %13s  %s\n' stage "from" time outcome
    while read -r row; do
        IFS='|' read -r name offset seconds status beside <<<"$row"
        if [ "$status" -eq 0 ]; then outcome=passed; else outcome="FAILED (status $status)"; fi
        [ -z "$beside" ] || outcome="$outcome, beside the others"
        printf '%-52s %13s %13s  %s\n' "$name" "$(minutes "$offset")" "$(minutes "$seconds")" "$outcome"
    done < <(printf '%s\n' "${stage_rows[@]}" | sort -s -t'|' -k2,2n)
    printf '%-52s %13s %13s  on %d cores\n' "the whole run" "" "$(minutes $((SECONDS - stage_started)))" "$(nproc)"
    exit "$run_status"
}
