#!/usr/bin/env bash
# kvnsim at scale. One kvnsim process serves 1000 devices (127.1.0.2 and up); curl
# --parallel fetches "/binary/info" from every one of them, several rounds, and the same
# number of requests from one device. Beside it, the peer: Python's threading
# http.server serving the same reply bytes to the same curl. kvnsim's peak memory comes
# from /usr/bin/time -v. Then a 1 GiB image upload, streamed by curl, with kvnsim's peak
# memory during it, beside sha256sum hashing the same stream.
# Usage: run.sh BUILD_DIR   (or: ninja -C BUILD_DIR bench_kvnsim)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
sim=$build/tools/kvnsim/kvnsim
devices=${DEVICES:-1000}
rounds=${ROUNDS:-5}
parallel=${PARALLEL:-50}
base=127.1.0.2
peer_address=127.1.200.1
upload_address=127.1.210.2
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        # kvnsim runs under /usr/bin/time, which lets its child be: end the child first.
        kill $(pgrep -P "$pid") "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

wait_ready() { # log file, pid
    for _ in $(seq 600); do
        grep -q 'kvnsim: ready' "$1" && return 0
        kill -0 "$2" 2>/dev/null || { cat "$1"; return 1; }
        sleep 0.1
    done
    echo "kvnsim did not get ready"
    return 1
}

stop() { # pid of /usr/bin/time: SIGINT to kvnsim under it, then wait for the report
    kill -INT $(pgrep -P "$1")
    wait "$1" || true
}

peak_kib() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }

address() { # n-th device address from the base
    local n=$(( $2 )) a b c d
    IFS=. read -r a b c d <<<"$1"
    local v=$(( (a << 24) + (b << 16) + (c << 8) + d + n ))
    echo "$(( v >> 24 & 255 )).$(( v >> 16 & 255 )).$(( v >> 8 & 255 )).$(( v & 255 ))"
}

# Runs one curl --parallel over a URL list; prints "seconds ok_count".
fetch_all() { # config file
    local t0 t1
    t0=$EPOCHREALTIME
    curl --parallel --parallel-max "$parallel" --parallel-immediate -s -K "$1" \
        -w '%{http_code}\n' >"$work/codes" 2>/dev/null || true
    t1=$EPOCHREALTIME
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') $(grep -c '^200$' "$work/codes")"
}

config_for() { # output file, address list...
    local out=$1
    shift
    : >"$out"
    for _ in $(seq "$rounds"); do
        for a in "$@"; do printf 'url = "http://%s/binary/info"\noutput = "/dev/null"\n' "$a" >>"$out"; done
    done
}

/usr/bin/time -v -o "$work/fleet.time" "$sim" --fleet "$devices" --healthy --base "$base" \
    --no-update-server --control none --quiet >"$work/fleet.log" 2>&1 &
fleet_pid=$!
pids+=("$fleet_pid")
wait_ready "$work/fleet.log" "$fleet_pid"
start_rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$(pgrep -P "$fleet_pid")/status")

addresses=()
for i in $(seq 0 $((devices - 1))); do addresses+=("$(address "$base" "$i")"); done
config_for "$work/fleet.curl" "${addresses[@]}"
config_for "$work/one.curl" $(for _ in $(seq "$devices"); do echo "${addresses[0]}"; done)
total=$((devices * rounds))

mkdir -p "$work/www/binary"
curl -s "http://${addresses[0]}/binary/info" -o "$work/www/binary/info"
read -r fleet_s fleet_ok < <(fetch_all "$work/fleet.curl")
read -r one_s one_ok < <(fetch_all "$work/one.curl")

# Every 20th agent answers SNMP too.
snmp_ok=0
snmp_asked=0
for i in $(seq 0 20 $((devices - 1))); do
    snmp_asked=$((snmp_asked + 1))
    snmpget -v1 -c public -t 5 -r 0 "${addresses[$i]}" .1.3.6.1.2.1.1.5.0 >/dev/null 2>&1 &&
        snmp_ok=$((snmp_ok + 1))
done
stop "$fleet_pid"
fleet_peak=$(peak_kib "$work/fleet.time")

# The peer: the same reply bytes from Python's threading HTTP server, with HTTP/1.1
# keep-alive and a listen queue as deep as kvnsim's.
cat >"$work/peer.py" <<'PEER'
import http.server, sys
body = open(sys.argv[2], "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 128
Server((sys.argv[1], 80), Handler).serve_forever()
PEER
python3 "$work/peer.py" "$peer_address" "$work/www/binary/info" &
peer_pid=$!
pids+=("$peer_pid")
for _ in $(seq 100); do curl -s -o /dev/null "http://$peer_address/binary/info" && break; sleep 0.1; done
config_for "$work/peer.curl" $(for _ in $(seq "$devices"); do echo "$peer_address"; done)
read -r peer_s peer_ok < <(fetch_all "$work/peer.curl")
kill "$peer_pid"

rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }
printf '%s devices in one kvnsim process, %s rounds, curl --parallel-max %s\n' "$devices" "$rounds" "$parallel"
printf '%-44s %8s requests/s  (%s of %s answered 200, %s s)\n' "kvnsim, /binary/info from $devices devices" \
    "$(rate "$total" "$fleet_s")" "$fleet_ok" "$total" "$fleet_s"
printf '%-44s %8s requests/s  (%s of %s answered 200, %s s)\n' "kvnsim, /binary/info from one device" \
    "$(rate "$total" "$one_s")" "$one_ok" "$total" "$one_s"
printf '%-44s %8s requests/s  (%s of %s answered 200, %s s)\n' "peer: python3 http.server, same reply" \
    "$(rate "$total" "$peer_s")" "$peer_ok" "$total" "$peer_s"
printf '%-44s %8s\n' "ratio kvnsim / peer, one address each" \
    "$(awk -v a="$(rate "$total" "$one_s")" -v b="$(rate "$total" "$peer_s")" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %8s of %s\n' "SNMP agents answering (every 20th asked)" "$snmp_ok" "$snmp_asked"
printf '%-44s %8s KiB  (after start-up %s KiB)\n' "kvnsim peak memory (max RSS)" "$fleet_peak" "${start_rss:-?}"

# 1 GiB upload in the manager's multipart form, chunked from a pipe: nothing of it is
# on disk or in curl's memory, and kvnsim must not hold it either.
/usr/bin/time -v -o "$work/upload.time" "$sim" --fleet 1 --healthy --base "$upload_address" \
    --no-update-server --control none --quiet >"$work/upload.log" 2>&1 &
upload_pid=$!
pids+=("$upload_pid")
wait_ready "$work/upload.log" "$upload_pid"
size=$((1024 * 1024 * 1024))
header() { # 128-byte software image header for a payload of $size bytes, version 16.1.7
    printf 'KVNIsw\0\0\0\0\0\0'
    printf "\\x$(printf %02x $((size >> 24 & 255)))\\x$(printf %02x $((size >> 16 & 255)))"
    printf "\\x$(printf %02x $((size >> 8 & 255)))\\x$(printf %02x $((size & 255)))"
    head -c 16 /dev/zero
    printf '\0\0\0\x10\0\0\0\x01\0\0\0\x07'
    head -c 84 /dev/zero
}
body() {
    printf -- '--8fzn2L\r\ncontent-disposition: form-data; name="binfile"; filename="big.bin"\r\n'
    printf 'Content-Transfer-Encoding: binary\r\n\r\n'
    header
    head -c "$size" /dev/zero
    printf '\r\n--8fzn2L--\r\n'
}
t0=$EPOCHREALTIME
reply=$(body | curl -s -X POST -H 'Content-Type: multipart/form-data, boundary=8fzn2L' -T - \
    "http://$upload_address/binary/bin/upload")
t1=$EPOCHREALTIME
upload_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
t0=$EPOCHREALTIME
body | sha256sum >/dev/null
t1=$EPOCHREALTIME
hash_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
stop "$upload_pid"
upload_peak=$(peak_kib "$work/upload.time")
mib() { awk -v s="$1" -v n="$size" 'BEGIN { printf "%.0f", n / 1048576 / s }'; }
printf '%-44s %8s MiB/s  (%s s; answer: %s)\n' "kvnsim, 1 GiB image upload from curl" "$(mib "$upload_s")" \
    "$upload_s" "$(echo "$reply" | sed -n 's/.*<\(response\|error\)>\(.*\)<\/.*/\2/p')"
printf '%-44s %8s MiB/s  (%s s)\n' "peer: sha256sum of the same stream" "$(mib "$hash_s")" "$hash_s"
printf '%-44s %8s KiB\n' "kvnsim peak memory during the upload" "$upload_peak"
