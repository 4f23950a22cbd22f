#!/usr/bin/env bash
# Duplicating QUEUES queues and DRIVERS drivers with FILES driver files of SIZE bytes from
# one kvnsim device (127.0.232.2) into a fresh database, then installing all of it on TARGETS
# devices (.3 and up, no password), beside curl in the same run:
#  - the duplication against curl fetching the same driver files one after another;
#  - the installation against curl posting the same body file to each target (the one
#    the program sent, kept by it), with the size and SHA-256 of the bodies each side's
#    uploads delivered, as kvnsim's request record has them;
#  - the peak memory of both above the same program run without work.
# Defaults are the issue's figures: 500 queues, 200 drivers, 2000 files of 256 KiB, 10
# targets (kvnsim then holds the files of every device in memory: about 5.5 GiB).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/queues/bench_queues
sim=$build/tools/kvnsim/kvnsim
queues=${QUEUES:-500}
drivers=${DRIVERS:-200}
files=${FILES:-2000}
size=${SIZE:-262144}
targets=${TARGETS:-10}
# shellcheck source=bench/simfleet.sh
. "$(dirname "$0")/../simfleet.sh"

source=127.0.232.2
mapfile -t hosts < <(fleet_addresses 127.0.232.3 "$targets")
per=$((files / drivers))
python3 - "$queues" "$drivers" "$per" "$size" "$source" "${hosts[@]}" >"$work/fleet.json" <<'PY'
import json, sys
queues, drivers, per, size, source = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
files = lambda d: ["d%03d-%02d.dll" % (d, f) for f in range(per)]
device = {"address": source, "swversion": "16.1.5", "password": "",
          "printers": [{"name": "q%04d" % q, "driver": "d%03d" % (q % drivers),
                        "device-uri": "socket://192.0.2.%d:9100" % (q % 250)} for q in range(queues)],
          "drivers": [{"name": "d%03d" % d, "files": files(d)} for d in range(drivers)],
          "files": [{"name": n, "time": 1700000000, "size": size} for d in range(drivers) for n in files(d)]}
targets = [{"address": h, "swversion": "16.1.5", "password": ""} for h in sys.argv[6:]]
print(json.dumps({"devices": [device] + targets}))
PY
# kvnsim spools each install body before it reads it. On a disk, the writeback of those
# gigabytes stalls kvnsim at random and swamps the comparison; in memory where there is a
# memory file system (the devices' own storage is not what is measured here).
spool=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    spool=$(mktemp -d /dev/shm/kvnqueues.XXXXXX)
    trap 'rm -rf "$spool"; simfleet_cleanup' EXIT
fi
start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json" --record "$work/requests.jsonl" \
    --spool-dir "$spool"

timed() { # one command: "seconds peak_kib"
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >"$work/out" 2>"$work/err" ||
        { cat "$work/err" "$work/out" >&2; return 1; }
    cat "$work/t"
}
read -r dup_s dup_kib < <(timed "$tool" duplicate "$work/db" "$source" "$queues" "$drivers")
dup_out=$(cat "$work/out")
curl_files() {
    for d in $(seq 0 $((drivers - 1))); do
        for f in $(seq 0 $((per - 1))); do
            printf -v n 'd%03d-%02d.dll' "$d" "$f"
            curl -sS -o "$work/curl.part" "http://$source/binary/getfile?fn=$n"
        done
    done
}
read -r curl_get_s _ < <(timed bash -c "$(declare -p source drivers per work); $(declare -f curl_files); curl_files")

# The program keeps the very body it sent (its part names the file it was built in, so
# every build differs there); curl posts that file, so both sides cost kvnsim
# the same (the same bytes to receive, hash, spool and install). A first, untimed install
# fills the targets: installing into empty devices grows kvnsim by gigabytes, while a later
# install replaces what the last one left, so whichever side went first would pay for
# kvnsim's growth. Both timed sides then replace an install of the same body.
timed "$tool" install "$work/db" "${hosts[@]}" >/dev/null
read -r ins_s ins_kib < <(timed "$tool" install "$work/db" --keep-body "$work/image.body" "${hosts[@]}")
ins_out=$(cat "$work/out")
curl_posts() {
    for h in "${hosts[@]}"; do
        curl -sS -o /dev/null -T "$work/image.body" -X POST \
            -H 'Content-type: multipart/form-data, boundary=8fzn2L' "http://$h/binary/bin/upload"
    done
}
read -r curl_post_s _ < <(timed bash -c "$(declare -p hosts work); $(declare -f curl_posts); curl_posts")
read -r _ idle_kib < <(timed "$tool" idle)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%s queues, %s drivers, %s files of %s bytes; %s targets; load average %s\n' \
    "$queues" "$drivers" "$files" "$size" "$targets" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'duplicate (manager):             %8s s  %s\n' "$dup_s" "$dup_out"
printf 'curl, the same files one by one: %8s s\n' "$curl_get_s"
printf 'install (manager):               %8s s  %s\n' "$ins_s" "$ins_out"
printf 'curl, the image to each target:  %8s s\n' "$curl_post_s"
# What each side's uploads delivered, by kvnsim's record: bodies, bytes and SHA-256.
uploads() {
    python3 - "$work/requests.jsonl" "$1" <<'PY'
import json, sys
seen = {}
for line in open(sys.argv[1]):
    r = json.loads(line)
    agent = next((v for k, v in r["headers"] if k.lower() == "user-agent"), "")
    if r["uri"] == "/binary/bin/upload" and agent.startswith(sys.argv[2]) and r["complete"]:
        key = (int(r["bodyLength"]), r["sha256"])
        seen[key] = seen.get(key, 0) + 1
print("; ".join("%d bodies of %d bytes, SHA-256 %s" % (n, size, sha)
                for (size, sha), n in sorted(seen.items())) or "no complete upload")
PY
}
printf 'install body file:               %s bytes, SHA-256 %s\n' "$(stat -c %s "$work/image.body")" \
    "$(sha256sum "$work/image.body" | cut -d' ' -f1)"
printf '  received from the manager:     %s (with the untimed first install)\n' "$(uploads 'KVN Manager')"
printf '  received from curl:            %s\n' "$(uploads 'curl/')"
printf 'install ratio manager / curl: %s  (goal at most 1.2)\n' "$(ratio "$ins_s" "$curl_post_s")"
printf 'total ratio manager / curl: %s  (goal at most 1.3)\n' \
    "$(ratio "$(awk -v a="$dup_s" -v b="$ins_s" 'BEGIN{print a+b}')" \
        "$(awk -v a="$curl_get_s" -v b="$curl_post_s" 'BEGIN{print a+b}')")"
printf 'peak memory above idle: duplicate %d KiB, install %d KiB  (goal under 65536)\n' \
    "$((dup_kib - idle_kib))" "$((ins_kib - idle_kib))"
