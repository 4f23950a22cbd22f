#!/usr/bin/env bash
# Large transfers with the request engine beside curl, against one kvnsim device on
# 127.0.230.2 (no password, so neither side logs in):
#  - upload of a 512 MiB prebuilt multipart body (sent as a prepared body, which the
#    engine streams from disk) to "/binary/bin/upload", beside
#    `curl --data-binary @file` (which reads the whole file into memory first) and
#    `curl -T file` (which streams it);
#  - download of a 512 MiB backup image with doDownloadRequest() into a file, beside
#    `curl -o`.
# Best of RUNS (default 3) wall-clock times, the two sides taking turns; peak memory
# from /usr/bin/time, read against the same program run without a request.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/transfer/bench_transfer
sim=$build/tools/kvnsim/kvnsim
runs=${RUNS:-3}
size=$((512 * 1024 * 1024))
device=127.0.230.2
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

backup='backup-2024-01-02-03-04-1'
download='backup-2024-01-02-1.bin'
cat >"$work/fleet.json" <<EOF
{"devices": [{"address": "$device", "swversion": "16.1.7", "password": "",
              "backups": ["$backup"], "backupSize": $size}]}
EOF
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json"

"$tool" make "$work/body.bin" "$size"
cat "$work/body.bin" >/dev/null # in the page cache for every run alike

# One timed command: prints "seconds peak_kib cpu_seconds".
timed() {
    /usr/bin/time -f '%e %M %U %S' -o "$work/t" "$@" >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; return 1; }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/t"
}
best() { sort -n | head -n 1; }

upload_url=http://$device/binary/bin/upload
download_url=http://$device/backups/$download
type='Content-type: multipart/form-data, boundary=8fzn2L'
: >"$work/up.ours"; : >"$work/up.curl"; : >"$work/up.curlT"
: >"$work/down.ours"; : >"$work/down.curl"
for _ in $(seq "$runs"); do
    timed "$tool" upload "$device" /binary/bin/upload "$work/body.bin" >>"$work/up.ours"
    timed curl -sS -o /dev/null --data-binary "@$work/body.bin" -H "$type" "$upload_url" \
        >>"$work/up.curl"
    timed curl -sS -o /dev/null -T "$work/body.bin" -X POST -H "$type" "$upload_url" \
        >>"$work/up.curlT"
    rm -f "$work/ours.bin" "$work/curl.bin"
    timed "$tool" download "$device" "/backups/$download" "$work/ours.bin" >>"$work/down.ours"
    timed curl -sS -o "$work/curl.bin" "$download_url" >>"$work/down.curl"
done
cmp -s "$work/ours.bin" "$work/curl.bin" || echo "warning: the two downloads differ"
idle=$(timed "$tool" idle | awk '{ print $2 }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mibs() { awk -v s="$1" -v n="$size" 'BEGIN { printf "%.0f", n / 1048576 / s }'; }
line() { # label, "seconds peak cpu"
    read -r s kib cpu <<<"$2"
    printf '%-40s %7s s %5s MiB/s %8s KiB peak %6s s CPU\n' "$1" "$s" "$(mibs "$s")" "$kib" "$cpu"
}
read -r uo_s uo_kib _ < <(best <"$work/up.ours")
read -r uc_s _ < <(best <"$work/up.curl")
read -r ut_s _ < <(best <"$work/up.curlT")
read -r do_s do_kib _ < <(best <"$work/down.ours")
read -r dc_s _ < <(best <"$work/down.curl")

printf '512 MiB each way, kvnsim device %s, best of %s; load average %s\n' "$device" "$runs" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
line "upload: request engine (streamed)" "$(best <"$work/up.ours")"
line "upload: curl --data-binary @file" "$(best <"$work/up.curl")"
line "upload: curl -T file (streamed)" "$(best <"$work/up.curlT")"
line "download: request engine into a file" "$(best <"$work/down.ours")"
line "download: curl -o file" "$(best <"$work/down.curl")"
printf 'idle driver peak: %s KiB\n' "$idle"
printf 'upload time ratio engine / curl --data-binary: %s  (engine / curl -T: %s)\n' \
    "$(ratio "$uo_s" "$uc_s")" "$(ratio "$uo_s" "$ut_s")"
printf 'download time ratio engine / curl -o: %s\n' "$(ratio "$do_s" "$dc_s")"
printf 'engine memory above idle: upload %d KiB, download %d KiB\n' \
    "$((uo_kib - idle))" "$((do_kib - idle))"
