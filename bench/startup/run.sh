#!/usr/bin/env bash
# Start-up with 1 000 devices in the settings: time to a shown main window, and the
# event loop's longest stall during the first refresh of all of them against kvnsim.
# Beside it the same start-up with no devices at all.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

base=127.0.240.2
"$build/tools/kvnsim/kvnsim" --fleet 1000 --healthy --base "$base" \
    --control none --no-update-server >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q 'kvnsim: ready' "$work/sim.log" && break; sleep 0.2; done
# kvnsim gives the devices the addresses from the base on, one by one.
IFS=. read -r a b c d <<<"$base"
first=$(( (a << 24) | (b << 16) | (c << 8) | d ))
for i in $(seq 0 999); do
    n=$((first + i))
    echo "$((n >> 24 & 255)).$((n >> 16 & 255)).$((n >> 8 & 255)).$((n & 255))"
done >"$work/hosts-1000"
: >"$work/hosts-0"

run() {
    env HOME="$work/home-$1" XDG_CONFIG_HOME="$work/config-$1" XDG_DATA_HOME="$work/data-$1" \
        XDG_CONFIG_DIRS="$work/etc" QT_QPA_PLATFORM=offscreen \
        "$build/bench/startup/bench_startup" "$work/hosts-$1"
}
echo "-- 1 000 devices --"
run 1000
echo "-- no devices --"
run 0
