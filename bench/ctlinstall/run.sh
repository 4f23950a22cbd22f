#!/usr/bin/env bash
# kvnctl install of one 64 MiB software image on 100 kvnsim devices (127.0.236.2 and up,
# current protocol, no password), one device at a time and ten at a time, beside curl
# posting the same upload body to the same devices (one at a time and ten at a time,
# curl --parallel). Each device takes WRITE_MS (default 2000) to write what it received
# before it answers, as a device writing an image does; the final version check is on,
# as in everyday use. Best of RUNS (default 1) wall-clock times; peak memory from time -v.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
ctl=$build/tools/kvnctl/kvnctl
sim=$build/tools/kvnsim/kvnsim
runs=${RUNS:-1}
write_ms=${WRITE_MS:-2000}
payload=$((64 * 1024 * 1024))
count=100
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

mapfile -t hosts < <(fleet_addresses 127.0.236.2 "$count")
write_writing_fleet "$work/fleet.json" "$write_ms" "${hosts[@]}"
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json"

write_sw_image "$work/image.bin" "$payload"
# curl's body: what kvnctl sends, the image's path as the part's file name.
{
    printf -- '--8fzn2L\r\ncontent-disposition: form-data; name="binfile"; filename="%s"\r\n' \
        "$work/image.bin"
    printf 'Content-Transfer-Encoding: binary\r\n\r\n'
    cat "$work/image.bin"
    printf '\r\n--8fzn2L--\r\n'
} >"$work/body.bin"
cat "$work/image.bin" "$work/body.bin" >/dev/null # in the page cache for every run alike

# One timed command: prints "seconds peak_kib".
timed() {
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >"$work/out" 2>"$work/err" || true
    tail -n 1 "$work/t"
}
best() { sort -n | head -n 1; }
ctl_run() { # parallel
    # The fleet is started afresh for each run: every device must be at 16.1.5 again.
    if kill "$sim_pid" 2>/dev/null; then wait "$sim_pid" 2>/dev/null || true; fi
    start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json"
    timed "$ctl" install --json --parallel "$1" --check-time 60 "$work/image.bin" "${hosts[@]}"
    local installed
    installed=$(grep -c '"outcome":"installed"' "$work/out" || true)
    [ "$installed" -eq "$count" ] || { echo "only $installed of $count installed" >&2; head -3 "$work/out" >&2; exit 1; }
}
curl_run() { # parallel
    local args=() h
    for h in "${hosts[@]}"; do
        args+=(-o /dev/null -T "$work/body.bin" -X POST
            -H 'Content-type: multipart/form-data, boundary=8fzn2L' "http://$h/binary/bin/upload")
        [ "$h" = "${hosts[-1]}" ] || args+=(--next)
    done
    if [ "$1" -gt 1 ]; then
        timed curl -sS --parallel --parallel-max "$1" "${args[@]}"
    else
        timed curl -sS "${args[@]}"
    fi
}

: >"$work/c1"; : >"$work/c10"; : >"$work/u1"; : >"$work/u10"
for _ in $(seq "$runs"); do
    ctl_run 1 >>"$work/c1"
    ctl_run 10 >>"$work/c10"
    curl_run 1 >>"$work/u1"
    curl_run 10 >>"$work/u10"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { read -r s kib <<<"$2"; printf '%-40s %8s s %8s KiB peak\n' "$1" "$s" "$kib"; }
read -r c1 _ < <(best <"$work/c1")
read -r c10 _ < <(best <"$work/c10")
read -r u1 _ < <(best <"$work/u1")
read -r u10 _ < <(best <"$work/u10")
printf '64 MiB image on %s kvnsim devices (write time %s ms each), best of %s; load average %s\n' \
    "$count" "$write_ms" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
line "kvnctl install --parallel 1" "$(best <"$work/c1")"
line "kvnctl install --parallel 10" "$(best <"$work/c10")"
line "curl -T of the body, one at a time" "$(best <"$work/u1")"
line "curl -T of the body, --parallel-max 10" "$(best <"$work/u10")"
printf 'kvnctl speed-up --parallel 10 over 1: %s  (goal at least 6)\n' "$(ratio "$c1" "$c10")"
printf 'kvnctl / curl, one at a time: %s; ten at a time: %s\n' "$(ratio "$c1" "$u1")" \
    "$(ratio "$c10" "$u10")"
