#!/usr/bin/env bash
# The device tree's refresh of DEVICES (default 500) kvnsim devices that each answer after
# 20 ms, beside curl fetching the same "/binary/info" URIs five at a time, in the same
# run, and beside the least a bare Qt client spends on the same requests (bench_bare_client:
# a socket a request, the reply read with libxml2 alone or with the program's reader). The
# tree (bench_refresh, offscreen) takes the devices in one go (timed, as a scan's
# findings join the list), then runs CYCLES reload() cycles: the first fills
# empty rows, the later ones find the rows filled, as the refresh timer does. Prints each
# cycle's time against the ideal ceil(DEVICES / 5) x 20 ms and against curl, the longest
# stall of the GUI event loop (and how much of it was the GUI thread's own work; on a busy
# machine the rest is time the scheduler gave to other processes), the most work the GUI
# thread did between two ticks of its 1 ms timer, and CPU time per device (also from a run of
# the same cycles without that timer, whose wake-ups cost CPU time of their own); then the same
# stall figures while one more device is added (the stored list is written again). Then
# the whole program starts with the same devices in its settings (bench_startup): the time
# to its shown window, and its first refresh with its longest stall (and the GUI thread's
# own work in it), and the time of each keystroke typed into the filter line (the text
# applied to every row and the view brought up to date). DEVICES=5000 is the large site. kvnsim gets a core
# of its own where there are two or more (SPLIT_CORES=0: it shares them with the program).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/refresh/bench_refresh
bare_client=$build/bench/refresh/bench_bare_client
startup=$build/bench/startup/bench_startup
sim=$build/tools/kvnsim/kvnsim
devices=${DEVICES:-500}
cycles=${CYCLES:-3}
latency=20
base=${BASE:-127.0.231.2} # another block where that one is taken
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

write_fleet "$work/fleet.json" "$devices" "$latency"
[ "${SPLIT_CORES:-1}" = 0 ] || split_cores
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json" --base "$base"

fleet_addresses "$base" "$devices" >"$work/hosts"
awk '{ printf "url = \"http://%s/binary/info\"\noutput = \"/dev/null\"\n", $1 }' "$work/hosts" \
    >"$work/urls.curl"

peer() { # prints "seconds answered cpu_seconds"
    local t0 t1
    t0=$EPOCHREALTIME
    "${measured_on[@]}" /usr/bin/time -f '%U %S' -o "$work/t" curl --parallel --parallel-max 5 --no-progress-meter \
        -K "$work/urls.curl" -w '%{http_code}\n' >"$work/codes" 2>/dev/null || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" -v ok="$(grep -c '^200$' "$work/codes")" \
        '{ printf "%.3f %d %.3f\n", b - a, ok, $1 + $2 }' "$work/t"
}

read -r peer1_s peer1_ok peer1_cpu < <(peer)
# The same cycles once without the stall meter, whose 1 ms timer costs CPU time of its own:
# the CPU time per device the program itself takes, set against curl's.
BENCH_NO_STALL_METER=1 "${measured_on[@]}" "$tool" "$base" "$devices" "$cycles" >"$work/bare" \
    2>"$work/bare.err" || { cat "$work/bare" "$work/bare.err"; exit 1; }
"${measured_on[@]}" "$tool" "$base" "$devices" "$cycles" >"$work/ours" 2>"$work/ours.err" ||
    { cat "$work/ours" "$work/ours.err"; exit 1; }
read -r peer2_s peer2_ok peer2_cpu < <(peer)
# What the refresh's parts cost at the least: a bare Qt client (a socket a request, no request
# engine, no tree) reading the replies with libxml2 alone, then with the program's reader.
for mode in libxml2 reader; do
    "${measured_on[@]}" "$bare_client" "$base" "$devices" "$cycles" "$mode" >"$work/client-$mode" \
        2>"$work/client-$mode.err" || { cat "$work/client-$mode" "$work/client-$mode.err"; exit 1; }
done
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_DIRS="$work/etc" QT_QPA_PLATFORM=offscreen \
    "${measured_on[@]}" "$startup" "$work/hosts" >"$work/startup" 2>"$work/startup.err" ||
    { cat "$work/startup" "$work/startup.err"; exit 1; }

ideal=$(awk -v n="$devices" -v l="$latency" 'BEGIN { printf "%.3f", int((n + 4) / 5) * l / 1000 }')
peer_s=$(printf '%s\n%s\n' "$peer1_s" "$peer2_s" | sort -n | head -n 1)
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
printf '%s devices answering after %s ms, 5 requests at a time; load average %s\n' \
    "$devices" "$latency" "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#fleet_on[@]} -gt 0 ]; then
    printf 'kvnsim on CPU %s; the program and curl on CPU %s\n' "${fleet_on[2]}" "${measured_on[2]}"
else
    printf 'kvnsim, the program and curl share the CPUs\n'
fi
printf 'ideal ceil(%s / 5) x %s ms: %s s\n' "$devices" "$latency" "$ideal"
printf '%-34s %7s s  %4s answered  %6.2f ms CPU/device\n' \
    "curl --parallel-max 5 (before)" "$peer1_s" "$peer1_ok" \
    "$(awk -v c="$peer1_cpu" -v n="$devices" 'BEGIN { print c * 1000 / n }')"
printf '%-34s %7s s  %4s answered  %6.2f ms CPU/device\n' \
    "curl --parallel-max 5 (after)" "$peer2_s" "$peer2_ok" \
    "$(awk -v c="$peer2_cpu" -v n="$devices" 'BEGIN { print c * 1000 / n }')"
for mode in libxml2 reader; do
    printf '%-34s %s ms CPU/device in cycles 1-%s\n' "bare Qt client, $mode" \
        "$(sed -n 's/.*cpu_ms_per_device=\([0-9.]*\).*/\1/p' "$work/client-$mode" | paste -sd' ')" \
        "$cycles"
done
while read -r line; do
    if [ -n "$(field filter_keystrokes "$line")" ]; then
        printf '%-34s %s keystrokes over %s rows: %s ms each on average, %s ms the longest\n' \
            "typing into the filter line" "$(field filter_keystrokes "$line")" "$devices" \
            "$(field filter_mean_ms "$line")" "$(field filter_longest_ms "$line")"
        continue
    fi
    if [ -n "$(field added_many "$line")" ]; then
        printf '%-34s %s ms\n' "adding $(field added_many "$line") devices in one go" \
            "$(field milliseconds "$line")"
        continue
    fi
    if [ -n "$(field added_one "$line")" ]; then
        printf '%-34s longest stall %s ms (GUI thread busy %s ms of it); most GUI-thread work between two ticks: %s ms\n' \
            "adding one device to the list" "$(field longest_stall_ms "$line")" \
            "$(field stall_busy_ms "$line")" "$(field longest_busy_ms "$line")"
        continue
    fi
    s=$(field seconds "$line")
    bare=$(grep "^cycle=$(field cycle "$line") " "$work/bare" || true)
    printf '%-34s %7s s  %4s answered  %6s ms CPU/device  x%s ideal  x%s curl\n' \
        "tree reload(), cycle $(field cycle "$line")" "$s" "$(field ok "$line")" \
        "$(field cpu_ms_per_device "$line")" \
        "$(awk -v a="$s" -v b="$ideal" 'BEGIN { printf "%.2f", a / b }')" \
        "$(awk -v a="$s" -v b="$peer_s" 'BEGIN { printf "%.2f", a / b }')"
    printf '%-34s longest stall %s ms (GUI thread busy %s ms of it), %s stalls over 16 ms\n' "" \
        "$(field longest_stall_ms "$line")" "$(field stall_busy_ms "$line")" \
        "$(field stalls_over_16ms "$line")"
    printf '%-34s most GUI-thread work between two ticks: %s ms\n' "" \
        "$(field longest_busy_ms "$line")"
    printf '%-34s without the stall meter: %s s  %4s answered  %6s ms CPU/device\n' "" \
        "$(field seconds "$bare")" "$(field ok "$bare")" "$(field cpu_ms_per_device "$bare")"
done <"$work/ours"
startup_ms=$(sed -n 's/^process start to shown window: \([0-9]*\) ms/\1/p' "$work/startup")
printf '%-34s %7s ms to the shown window with %s devices listed\n' "program start-up" \
    "$startup_ms" "$devices"
printf '%-34s %s\n' "" "$(grep '^first refresh' "$work/startup")"
printf '%-34s %s\n' "" "$(grep '^longest event-loop stall' "$work/startup")"
