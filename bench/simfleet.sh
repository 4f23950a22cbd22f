# shellcheck shell=bash
# Sourced by the benchmarks that run kvnsim: a scratch folder in $work, and
# start_fleet KVNSIM LOG ARGS... which starts kvnsim in the background (no update server,
# no control interface), returns once it is ready and leaves its pid in $sim_pid. Both
# go away when the script exits. split_cores, called before start_fleet, gives kvnsim a
# core of its own and fills measured_on with the prefix that runs a measured program on
# the other cores. write_fleet and fleet_addresses describe a uniform fleet of generated
# devices and list the addresses kvnsim gives them.
work=$(mktemp -d)
sim_pid=
simfleet_cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap simfleet_cleanup EXIT

# At a site the devices are other machines; on a shared core the fleet's own work would show
# as stalls of the program's event loop. Both sides of a comparison run under measured_on.
# shellcheck disable=SC2034 # measured_on is for the scripts that source this one
fleet_on=() measured_on=()
# shellcheck disable=SC2034
split_cores() {
    local cores
    cores=$(nproc)
    if [ "$cores" -gt 1 ] && command -v taskset >/dev/null; then
        fleet_on=(taskset -c "$((cores - 1))")
        measured_on=(taskset -c "$([ "$cores" -eq 2 ] && echo 0 || echo "0-$((cores - 2))")")
    fi
}

start_fleet() {
    local sim=$1 log=$2
    shift 2
    "${fleet_on[@]}" "$sim" "$@" --no-update-server --control none --quiet >"$log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 300); do
        grep -q 'kvnsim: ready' "$log" && return 0
        kill -0 "$sim_pid" 2>/dev/null || { cat "$log"; return 1; }
        sleep 0.1
    done
    echo "kvnsim did not get ready"
    return 1
}

# write_fleet FILE COUNT LATENCY_MS: a fleet file of COUNT devices of software 16.1.7, no
# password, each answering after LATENCY_MS; kvnsim --base gives them their addresses.
write_fleet() {
    awk -v n="$2" -v l="$3" 'BEGIN {
        printf "{\"devices\": ["
        for (i = 1; i <= n; i++)
            printf "%s{\"swversion\": \"16.1.7\", \"password\": \"\", \"faults\": {\"latencyMs\": %d}}", (i > 1 ? "," : ""), l
        printf "]}\n"
    }' >"$1"
}

# fleet_addresses BASE COUNT: the first COUNT device addresses, one a line, as kvnsim hands
# them out with --base BASE.
fleet_addresses() {
    awk -v base="$1" -v n="$2" 'BEGIN {
        split(base, p, "."); v = p[1] * 16777216 + p[2] * 65536 + p[3] * 256 + p[4]
        for (i = 0; i < n; i++) {
            a = v + i
            printf "%d.%d.%d.%d\n", int(a / 16777216) % 256, int(a / 65536) % 256, int(a / 256) % 256, a % 256
        }
    }'
}

# write_writing_fleet FILE WRITE_MS HOST...: a fleet file of devices at those addresses, software
# 16.1.5, no password, each taking WRITE_MS to write an image it receives before it answers.
write_writing_fleet() {
    local file=$1 write_ms=$2 sep='' h
    shift 2
    {
        printf '{"devices": ['
        for h in "$@"; do
            printf '%s{"address": "%s", "swversion": "16.1.5", "password": "", "writeMs": %s}' \
                "$sep" "$h" "$write_ms"
            sep=', '
        done
        printf ']}\n'
    } >"$file"
}

# write_sw_image FILE PAYLOAD: a software image 16.1.9 with PAYLOAD random bytes: "KVNI",
# "sw", the payload size at 12, major/minor/patch at 32.
write_sw_image() {
    local file=$1 payload=$2
    word() {
        local shift
        for shift in 24 16 8 0; do printf '%b' "\\x$(printf %02x $(($1 >> shift & 255)))"; done
    }
    {
        printf 'KVNIsw\0\0\0\0\0\0'
        word "$payload"
        head -c 16 /dev/zero
        word 16; word 1; word 9
        head -c 84 /dev/zero
        head -c "$payload" /dev/urandom
    } >"$file"
    [ "$(stat -c %s "$file")" -eq $((payload + 128)) ]
}
