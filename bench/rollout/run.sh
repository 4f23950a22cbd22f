#!/usr/bin/env bash
# kvnctl rollout start of one 64 MiB software image on 100 kvnsim devices in batches of 10
# (ten at a time), beside kvnctl install --parallel 10 on the same devices in the same run:
# what keeping the state on disk costs. The rollout runs with no canary stage, so that both
# take the devices ten at a time; a second rollout with the default canary is printed too.
# Each device takes WRITE_MS (default 2000) to write the image before it answers. Then the
# time from a resume command to the first byte sent: a rollout is killed while its first
# batch is on the wire, and kvnctl rollout resume is timed until the records say a device is
# being sent the image again (written just before its first byte leaves). Best of RUNS
# (default 1). Usage: run.sh BUILD_DIR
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
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed" >&2; exit 1; }

mapfile -t hosts < <(fleet_addresses 127.0.237.2 "$count")
write_writing_fleet "$work/fleet.json" "$write_ms" "${hosts[@]}"

write_sw_image "$work/image.bin" "$payload"
cat "$work/image.bin" >/dev/null # in the page cache for every run alike

timed() {
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >"$work/out" 2>"$work/err" || true
    tail -n 1 "$work/t"
}
best() { sort -n | head -n 1; }
fresh_fleet() {
    # Every device must be at 16.1.5 again.
    if [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; then wait "$sim_pid" 2>/dev/null || true; fi
    start_fleet "$sim" "$work/sim.log" --fleet "$work/fleet.json"
}
expect_installed() { # field value
    local installed
    installed=$(grep -c "\"$1\":\"$2\"" "$work/out" || true)
    [ "$installed" -eq "$count" ] || {
        echo "only $installed of $count installed" >&2
        head -3 "$work/out" "$work/err" >&2
        exit 1
    }
}
install_run() {
    fresh_fleet
    timed "$ctl" install --json --parallel 10 --check-time 60 "$work/image.bin" "${hosts[@]}"
    expect_installed outcome installed
}
rollout_run() { # canaries
    fresh_fleet
    rm -rf "$work/db"
    timed "$ctl" rollout start --json --database "$work/db" --canary "$1" --batch 10 \
        --check-time 60 "$work/image.bin" "${hosts[@]}"
    expect_installed state installed
}
resume_to_first_byte() {
    fresh_fleet
    rm -rf "$work/db"
    "$ctl" rollout start --database "$work/db" --canary 0 --batch 10 --check-time 60 \
        "$work/image.bin" "${hosts[@]}" >/dev/null 2>&1 &
    local pid=$!
    until [ -f "$work/db/kvndb" ] &&
        [ "$(sqlite3 "$work/db/kvndb" "SELECT count(*) FROM rollout_devices WHERE state = 'sending'" 2>/dev/null)" -gt 0 ] 2>/dev/null; do
        sleep 0.01
    done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    # What the killed run left: its senders are sent the image again after the resume's
    # first read of them.
    local start end
    start=$(date +%s.%N)
    "$ctl" rollout resume --database "$work/db" 1 >/dev/null 2>&1 &
    pid=$!
    until [ "$(sqlite3 "$work/db/kvndb" "SELECT count(*) FROM rollout_devices WHERE state = 'sending' AND attempts > 1" 2>/dev/null)" -gt 0 ] 2>/dev/null; do
        sleep 0.005
    done
    end=$(date +%s.%N)
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

: >"$work/i"; : >"$work/r0"; : >"$work/r1"; : >"$work/resume"
for _ in $(seq "$runs"); do
    install_run >>"$work/i"
    rollout_run 0 >>"$work/r0"
    rollout_run 1 >>"$work/r1"
    resume_to_first_byte >>"$work/resume"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() { read -r s kib <<<"$2"; printf '%-48s %8s s %8s KiB peak\n' "$1" "$s" "$kib"; }
read -r i _ < <(best <"$work/i")
read -r r0 _ < <(best <"$work/r0")
printf '64 MiB image on %s kvnsim devices (write time %s ms each), best of %s; load average %s\n' \
    "$count" "$write_ms" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
line "kvnctl install --parallel 10" "$(best <"$work/i")"
line "kvnctl rollout start --canary 0 --batch 10" "$(best <"$work/r0")"
line "kvnctl rollout start --batch 10 (1 canary)" "$(best <"$work/r1")"
printf 'rollout / install: %s  (goal at most 1.10)\n' "$(ratio "$r0" "$i")"
printf 'resume command to first byte sent: %s s\n' "$(best <"$work/resume")"
