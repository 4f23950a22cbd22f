# shellcheck shell=bash
# Sourced by the benchmarks that run kvnsim: a scratch folder in $work, and
# start_fleet KVNSIM LOG ARGS... which starts kvnsim in the background (no update server,
# no control interface), returns once it is ready and leaves its pid in $sim_pid. Both
# go away when the script exits.
work=$(mktemp -d)
sim_pid=
simfleet_cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap simfleet_cleanup EXIT

start_fleet() {
    local sim=$1 log=$2
    shift 2
    "$sim" "$@" --no-update-server --control none --quiet >"$log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 300); do
        grep -q 'kvnsim: ready' "$log" && return 0
        kill -0 "$sim_pid" 2>/dev/null || { cat "$log"; return 1; }
        sleep 0.1
    done
    echo "kvnsim did not get ready"
    return 1
}
