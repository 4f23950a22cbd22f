#!/usr/bin/env bash
# Writes a device image that kvnsim (and a device) accepts: the 128-byte header of the image
# layout (big-endian words: "KVNI", the kind, the payload size at 12, major, minor and patch
# at 32, 36 and 40) and a payload of the given size.
#
#   scripts/make-image.sh KIND VERSION FILE [PAYLOAD_BYTES]
#   scripts/make-image.sh sw 16.4.3 /tmp/kvnsw-16.4.3.bin          # 1 MiB of payload
#
# KIND is sw, fw, pat, mod, bak, 3rd or bsp; VERSION is major.minor.patch.
set -euo pipefail
usage() { echo "usage: $0 KIND VERSION FILE [PAYLOAD_BYTES]" >&2; exit 2; }
[ $# -ge 3 ] || usage
kind=$1 version=$2 file=$3 payload=${4:-1048576}
case "$kind" in sw | fw | pat | mod | bak | 3rd | bsp) ;; *) usage ;; esac
IFS=. read -r major minor patch <<<"$version"
for n in "$major" "$minor" "$patch" "$payload"; do
    [[ "$n" =~ ^[0-9]+$ ]] || usage
done
[ "$payload" -le 4294967295 ] || { echo "$0: the payload must stay below 4 GiB" >&2; exit 2; }

word() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
{
    printf 'KVNI'
    printf '%s' "$kind"
    head -c $((4 - ${#kind})) /dev/zero
    head -c 4 /dev/zero
    word "$payload"
    head -c 16 /dev/zero
    word "$major"
    word "$minor"
    word "$patch"
    head -c $((128 - 44)) /dev/zero
    head -c "$payload" /dev/urandom
} >"$file.part"
mv "$file.part" "$file"
echo "$file: $kind image $version, $((payload + 128)) bytes"
