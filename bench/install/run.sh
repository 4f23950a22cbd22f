#!/usr/bin/env bash
# Installing one 256 MiB software image on ten kvnsim devices (127.0.231.2 to .11, no
# password, so nobody logs in), beside the peer tools in the same run:
#  - the whole installation (the image streamed from its file to each device in turn)
#    against ten `curl -T` uploads of the same body;
#  - the installation's peak memory above the same program run without work;
#  - the old protocol's upload of the image itself to one more device (127.0.231.12, which
#    wraps it in a multipart part on the way) against `curl -F`, time and peak memory;
#  - the same with a 512 MiB image: the engine streams it, so its memory above idle stays
#    what it is for the smaller one.
# Best of RUNS (default 3) wall-clock times, the sides taking turns.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/install/bench_install
sim=$build/tools/kvnsim/kvnsim
runs=${RUNS:-3}
payload=$((256 * 1024 * 1024))
count=10
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

mapfile -t hosts < <(fleet_addresses 127.0.231.2 "$count")
old_host=127.0.231.12
# Ten current-protocol devices of major 16 without a password.
{
    printf '{"devices": ['
    sep=
    for h in "${hosts[@]}"; do
        printf '%s{"address": "%s", "swversion": "16.1.5", "password": ""}' "$sep" "$h"
        sep=', '
    done
    printf ', {"address": "%s", "swversion": "11.6.20", "protocol": "old", "password": ""}' "$old_host"
    printf ']}\n'
} >"$work/fleet.json"
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json"

"$tool" make "$work/image.bin" "$payload"
"$tool" make "$work/image512.bin" $((512 * 1024 * 1024))
"$tool" body "$work/image.bin" "$work/body.bin"
cat "$work/image.bin" "$work/body.bin" >/dev/null # in the page cache for every run alike

# One timed command: prints "seconds peak_kib cpu_seconds".
timed() {
    /usr/bin/time -f '%e %M %U %S' -o "$work/t" "$@" >"$work/out" 2>"$work/err" ||
        { cat "$work/err" >&2; return 1; }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/t"
}
best() { sort -n | head -n 1; }
curl_all() {
    local h
    for h in "${hosts[@]}"; do
        curl -sS -o /dev/null -T "$work/body.bin" -X POST \
            -H 'Content-type: multipart/form-data, boundary=8fzn2L' "http://$h/binary/bin/upload"
    done
}
export -f curl_all 2>/dev/null || true

: >"$work/install"; : >"$work/curl"
: >"$work/old"; : >"$work/oldcurl"; : >"$work/old512"; : >"$work/oldcurl512"
: >"$work/builds"
for _ in $(seq "$runs"); do
    timed "$tool" install "$work/image.bin" "${hosts[@]}" >>"$work/install"
    cat "$work/out" >>"$work/builds"
    timed bash -c "$(declare -p hosts work); $(declare -f curl_all); curl_all" >>"$work/curl"
    timed "$tool" upload "$work/image.bin" "$old_host" /admin/sw_upload.php >>"$work/old"
    timed curl -sS -o /dev/null -F "binfile=@$work/image.bin" \
        "http://$old_host/admin/sw_upload.php" >>"$work/oldcurl"
    timed "$tool" upload "$work/image512.bin" "$old_host" /admin/sw_upload.php >>"$work/old512"
    timed curl -sS -o /dev/null -F "binfile=@$work/image512.bin" \
        "http://$old_host/admin/sw_upload.php" >>"$work/oldcurl512"
done
idle=$(timed "$tool" idle | awk '{ print $2 }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { # label, "seconds peak cpu"
    read -r s kib cpu <<<"$2"
    printf '%-44s %7s s %8s KiB peak %6s s CPU\n' "$1" "$s" "$kib" "$cpu"
}
read -r in_s in_kib _ < <(best <"$work/install")
read -r cu_s _ < <(best <"$work/curl")

printf '256 MiB image on %s kvnsim devices, best of %s; load average %s\n' "$count" "$runs" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
line "install: 10 streamed uploads (manager)" "$(best <"$work/install")"
line "install: 10 x curl -T of the body" "$(best <"$work/curl")"
line "old protocol: upload of the image (manager)" "$(best <"$work/old")"
line "old protocol: curl -F of the image" "$(best <"$work/oldcurl")"
line "old protocol: upload of 512 MiB (manager)" "$(best <"$work/old512")"
line "old protocol: curl -F of 512 MiB" "$(best <"$work/oldcurl512")"
printf 'manager runs: %s\n' "$(tr '\n' ' ' <"$work/builds")"
printf 'idle program peak: %s KiB\n' "$idle"
printf 'install time ratio manager / curl -T: %s  (goal at most 1.15)\n' "$(ratio "$in_s" "$cu_s")"
printf 'manager memory above idle: %d KiB  (goal under 32768)\n' "$((in_kib - idle))"
read -r ol_s ol_kib _ < <(best <"$work/old")
read -r oc_s _ < <(best <"$work/oldcurl")
printf 'old upload time ratio manager / curl -F: %s\n' "$(ratio "$ol_s" "$oc_s")"
printf 'old upload memory above idle: %d KiB  (goal under 32768)\n' "$((ol_kib - idle))"
read -r o5_s o5_kib _ < <(best <"$work/old512")
read -r c5_s c5_kib _ < <(best <"$work/oldcurl512")
printf '512 MiB old upload time ratio manager / curl -F: %s\n' "$(ratio "$o5_s" "$c5_s")"
printf '512 MiB old upload memory above idle: %d KiB  (goal under 32768; curl -F peak %s KiB)\n' \
    "$((o5_kib - idle))" "$c5_kib"
