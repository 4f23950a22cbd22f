#!/usr/bin/env bash
# kvnctl status over DEVICES (default 1000) kvnsim devices that each answer after 20 ms,
# five at a time (its default), beside curl fetching the same "/binary/info" URIs with
# --parallel --parallel-max 5, in the same run (curl before and after; the faster counts).
# Prints the wall-clock times, how many answered, and kvnctl's time as a multiple of
# curl's and of the ideal ceil(DEVICES / 5) x 20 ms; peak memory from time -v.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
ctl=$build/tools/kvnctl/kvnctl
sim=$build/tools/kvnsim/kvnsim
devices=${DEVICES:-1000}
latency=20
base=127.0.244.2
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

write_fleet "$work/fleet.json" "$devices" "$latency"
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json" --base "$base"

fleet_addresses "$base" "$devices" >"$work/hosts"
awk '{ printf "url = \"http://%s/binary/info\"\noutput = \"/dev/null\"\n", $1 }' "$work/hosts" \
    >"$work/urls.curl"

peer() { # prints "seconds answered"
    local t0 t1
    t0=$EPOCHREALTIME
    curl --parallel --parallel-max 5 --no-progress-meter -K "$work/urls.curl" \
        -w '%{http_code}\n' >"$work/codes" 2>/dev/null || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f ", b - a }'
    grep -c '^200$' "$work/codes"
}

ours() { # prints "seconds answered peak_kib"
    local t0 t1
    t0=$EPOCHREALTIME
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        /usr/bin/time -f '%M' -o "$work/mem" "$ctl" status --json --hosts "$work/hosts" \
        >"$work/ours" 2>"$work/ours.err" </dev/null || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f ", b - a }'
    printf '%s %s\n' "$(grep -c '"ok":true' "$work/ours")" "$(tail -n 1 "$work/mem")"
}

read -r peer1_s peer1_ok < <(peer)
read -r ours_s ours_ok ours_kib < <(ours)
read -r peer2_s peer2_ok < <(peer)

peer_s=$(printf '%s\n%s\n' "$peer1_s" "$peer2_s" | sort -n | head -n 1)
ideal=$(awk -v n="$devices" -v l="$latency" 'BEGIN { printf "%.3f", int((n + 4) / 5) * l / 1000 }')
printf '%s devices answering after %s ms, 5 requests at a time; load average %s\n' \
    "$devices" "$latency" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'ideal ceil(%s / 5) x %s ms: %s s\n' "$devices" "$latency" "$ideal"
printf '%-32s %8s s  %5s answered\n' "curl --parallel-max 5 (before)" "$peer1_s" "$peer1_ok"
printf '%-32s %8s s  %5s answered\n' "curl --parallel-max 5 (after)" "$peer2_s" "$peer2_ok"
printf '%-32s %8s s  %5s answered  x%s curl  x%s ideal  peak %s MiB\n' "kvnctl status" \
    "$ours_s" "$ours_ok" \
    "$(awk -v a="$ours_s" -v b="$peer_s" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$ours_s" -v b="$ideal" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v k="$ours_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
