#!/usr/bin/env bash
# Discovery: a /24 scan with the engine against 254 simulated agents (kvnsim), timed
# against the documented 25.5 s of sending (255 ticks of 100 ms) plus the 4 s wait for
# late replies; every agent must be found exactly once. Beside it, net-snmp's snmpget
# asks the same 254 agents for the same five values one after another, unpaced.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/discovery/bench_discovery
sim=$build/tools/kvnsim/kvnsim
block=${BLOCK:-127.0.199}
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# 254 healthy agents on .1 to .254; no update server or control interface in the block.
"$sim" --fleet 254 --healthy --base "$block.1" --no-update-server --control none --quiet \
    >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 300); do
    grep -q 'kvnsim: ready' "$work/sim.log" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; exit 1; }
    sleep 0.1
done
grep -q 'kvnsim: ready' "$work/sim.log" || { echo "kvnsim did not get ready"; exit 1; }

status=0
/usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tool" "$block.0" "$block.255" >"$work/out" ||
    status=$?
read -r wall user sys peak <"$work/time"
value() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" "$work/out"; }

oids=".1.3.6.1.2.1.1.5.0 .1.3.6.1.4.1.7734.2.1.4.0 .1.3.6.1.4.1.7734.2.1.3.0
      .1.3.6.1.4.1.7734.2.1.12.0 .1.3.6.1.4.1.7734.2.1.13.0"
t0=$EPOCHREALTIME
answered=0
for last in $(seq 1 254); do
    # shellcheck disable=SC2086
    if snmpget -v1 -c public -t 5 -r 0 -On "$block.$last" $oids >"$work/snmpget" 2>&1 &&
        [ "$(grep -c ' = ' "$work/snmpget")" -eq 5 ]; then
        answered=$((answered + 1))
    fi
done
t1=$EPOCHREALTIME
peer=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')

printf 'range: %s.0 - %s.255, %s usable addresses, %s requests sent\n' "$block" "$block" \
    "$(value usable)" "$(value requests)"
printf '%-34s %9s s  (documented %s s, error %s %%)\n' "sending, 100 ms per tick" \
    "$(value sending_seconds)" "$(sed -n 's/^sending.*expected=\([^ ]*\).*/\1/p' "$work/out")" \
    "$(sed -n 's/^sending.*error_percent=\([^ ]*\).*/\1/p' "$work/out")"
printf '%-34s %9s s  (documented %s s, error %s %%)\n' "wait for late replies" \
    "$(value wait_seconds)" "$(sed -n 's/^wait.*expected=\([^ ]*\).*/\1/p' "$work/out")" \
    "$(sed -n 's/^wait.*error_percent=\([^ ]*\).*/\1/p' "$work/out")"
printf '%-34s %9s s  (documented %s s, error %s %%)\n' "whole search" \
    "$(value total_seconds)" "$(sed -n 's/^total.*expected=\([^ ]*\).*/\1/p' "$work/out")" \
    "$(sed -n 's/^total.*error_percent=\([^ ]*\).*/\1/p' "$work/out")"
printf 'request interval: mean %s ms; deviation from 100 ms: 95 %% within %s ms, worst %s ms\n' \
    "$(value interval_mean_ms)" "$(value interval_p95_deviation_ms)" \
    "$(value interval_worst_deviation_ms)"
printf 'agents found once: %s, more than once: %s, missing: %s\n' "$(value found_once)" \
    "$(value found_more_than_once)" "$(value missing)"
printf 'engine process: %s s wall, %s s user + %s s system CPU, %s KiB peak\n' "$wall" "$user" \
    "$sys" "$peak"
printf '%-34s %9s s  (%d of 254 agents answered all five values)\n' "snmpget, one agent after another" \
    "$peer" "$answered"
exit "$status"
