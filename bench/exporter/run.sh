#!/usr/bin/env bash
# kvnctl exporter over DEVICES (default 5000) kvnsim devices that each answer after 20 ms,
# beside curl making the same requests (each device's "/binary/info", then its
# "/binary/backups") five at a time, in the same run. Prints the exporter's poll cycle
# against curl's, the time a scrape of /metrics takes (median and longest of SCRAPES,
# default 50, curl's time_total) and the exporter's peak memory (maximum resident set).
# kvnsim gets a core of its own where there are two or more (SPLIT_CORES=0: it shares them).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
kvnctl=$build/tools/kvnctl/kvnctl
sim=$build/tools/kvnsim/kvnsim
devices=${DEVICES:-5000}
scrapes=${SCRAPES:-50}
latency=20
base=127.0.231.2
listen=127.0.230.1:9567
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

write_fleet "$work/fleet.json" "$devices" "$latency"
[ "${SPLIT_CORES:-1}" = 0 ] || split_cores
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json" --base "$base"

fleet_addresses "$base" "$devices" >"$work/hosts"
for uri in /binary/info /binary/backups; do
    awk -v u="$uri" '{ printf "url = \"http://%s%s\"\noutput = \"/dev/null\"\n", $1, u }' \
        "$work/hosts" >"$work/urls${uri//\//-}.curl"
done

peer() { # prints "seconds answered": both rounds, as the exporter's poll makes them
    local t0 t1
    t0=$EPOCHREALTIME
    for list in "$work"/urls-binary-info.curl "$work"/urls-binary-backups.curl; do
        "${measured_on[@]}" curl --parallel --parallel-max 5 --no-progress-meter -K "$list" \
            -w '%{http_code}\n' 2>/dev/null || true
    done >"$work/codes"
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v ok="$(grep -c '^200$' "$work/codes")" \
        'BEGIN { printf "%.3f %d\n", b - a, ok }'
}

metric() { # metric NAME PAGE: the value of an unlabelled series
    sed -n "s/^$1 \([0-9.e+-]*\)$/\1/p" "$2"
}

read -r peer1_s peer1_ok < <(peer)

env HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    "${measured_on[@]}" /usr/bin/time -f '%M' -o "$work/rss" \
    "$kvnctl" exporter --listen "$listen" --interval 86400 --hosts "$work/hosts" \
    >"$work/exporter.out" 2>"$work/exporter.err" &
exporter_pid=$!
polls=0
for _ in $(seq 1200); do
    kill -0 "$exporter_pid" 2>/dev/null || { cat "$work/exporter.err"; exit 1; }
    curl -s --noproxy '*' "http://$listen/metrics" >"$work/page" 2>/dev/null || true
    polls=$(metric kvn_polls_total "$work/page")
    [ "${polls:-0}" -ge 1 ] && break
    sleep 0.5
done
[ "${polls:-0}" -ge 1 ] || { echo "the exporter finished no poll"; exit 1; }
poll_s=$(metric kvn_poll_duration_seconds "$work/page")
up=$(grep -c '^kvn_up{.*} 1$' "$work/page")
page_bytes=$(wc -c <"$work/page")
for _ in $(seq "$scrapes"); do
    curl -s --noproxy '*' -o /dev/null -w '%{time_total}\n' "http://$listen/metrics"
done | sort -n >"$work/scrapes"
# The exporter is time's child: time reports once it has ended.
pkill -TERM -P "$exporter_pid" -x kvnctl
wait "$exporter_pid" 2>/dev/null || true

read -r peer2_s peer2_ok < <(peer)
peer_s=$(printf '%s\n%s\n' "$peer1_s" "$peer2_s" | sort -n | head -n 1)

printf '%s devices answering after %s ms, 5 requests at a time; load average %s\n' \
    "$devices" "$latency" "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#fleet_on[@]} -gt 0 ]; then
    printf 'kvnsim on CPU %s; the exporter and curl on CPU %s\n' "${fleet_on[2]}" "${measured_on[2]}"
else
    printf 'kvnsim, the exporter and curl share the CPUs\n'
fi
printf '%-40s %8s s  %5s of %s answered 200\n' "curl, info then backups (before)" \
    "$peer1_s" "$peer1_ok" "$((2 * devices))"
printf '%-40s %8s s  %5s of %s answered 200\n' "curl, info then backups (after)" \
    "$peer2_s" "$peer2_ok" "$((2 * devices))"
printf '%-40s %8s s  %5s devices up  x%s curl\n' "exporter poll cycle" "$poll_s" "$up" \
    "$(awk -v a="$poll_s" -v b="$peer_s" 'BEGIN { printf "%.2f", a / b }')"
printf '%-40s %8s ms median, %s ms longest, %s bytes\n' "scrape of /metrics ($scrapes)" \
    "$(awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] * 1000 }' "$work/scrapes")" \
    "$(awk 'END { printf "%.1f", $1 * 1000 }' "$work/scrapes")" "$page_bytes"
printf '%-40s %8s MiB\n' "exporter peak memory (max resident)" \
    "$(awk 'END { printf "%.1f", $1 / 1024 }' "$work/rss")"
