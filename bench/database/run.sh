#!/usr/bin/env bash
# Local database: storeDrivers() of 5 000 drivers beside the sqlite3 shell inserting the
# same rows in one transaction, and makeImage() of 2 000 driver files of 256 KiB beside
# cat of the same files. FILES=N makes the image smaller.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/database/bench_database
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=5000
files=${FILES:-2000}
size=$((256 * 1024))

# Best of five; each run starts with the previous runs' writes on disk (sync), so that
# neither side is slowed down by the other's write-back.
runs=5
# Wall-clock seconds of a command (output to $work/out).
seconds() {
    for _ in $(seq $runs); do
        [ -n "${before:-}" ] && eval "$before"
        sync
        local t0=$EPOCHREALTIME
        "$@" >"$work/out"
        local t1=$EPOCHREALTIME
        awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
    done | sort -n | head -n 1
}
# The smallest "seconds=" figure the program printed inside.
inner() {
    for _ in $(seq $runs); do
        [ -n "${before:-}" ] && eval "$before"
        sync
        "$@" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'
    done | sort -n | head -n 1
}
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '%-44s %8s s  %8s KiB peak\n' "$1" "$2" "$3"; }

"$tool" sql $count >"$work/insert.sql"
"$tool" sql $count ids >"$work/replace.sql"
"$tool" store "$work/empty" 0 >/dev/null

echo "storeDrivers: $count drivers into an empty database, one transaction each side"
# Both sides start from the same empty database with the program's tables.
before='rm -rf "$work/ours"; cp -r "$work/empty" "$work/ours"'
ours=$(seconds "$tool" store "$work/ours" $count)
ours_in=$(inner "$tool" store "$work/ours" $count)
eval "$before"; ours_kb=$(peak "$tool" store "$work/ours" $count)
before='rm -rf "$work/peer"; cp -r "$work/empty" "$work/peer"'
peer=$(seconds sh -c "sqlite3 '$work/peer/kvndb' <'$work/insert.sql'")
eval "$before"; peer_kb=$(peak sh -c "sqlite3 '$work/peer/kvndb' <'$work/insert.sql'")
row "bench_database store (whole process)" "$ours" "$ours_kb"
row "  of which storeDrivers()" "$ours_in" ""
row "sqlite3 <insert.sql (whole process)" "$peer" "$peer_kb"
printf 'ratio storeDrivers process/sqlite3: %s (storeDrivers alone: %s)\n' \
    "$(ratio "$ours" "$peer")" "$(ratio "$ours_in" "$peer")"

echo "storeDrivers again: every one of the $count rows replaced"
before='rm -rf "$work/again"; cp -r "$work/ours" "$work/again"'
ours=$(seconds "$tool" store "$work/again" $count)
ours_in=$(inner "$tool" store "$work/again" $count)
before='rm -rf "$work/peer"; cp -r "$work/ours" "$work/peer"'
peer=$(seconds sh -c "sqlite3 '$work/peer/kvndb' <'$work/replace.sql'")
row "bench_database store (whole process)" "$ours" ""
row "  of which storeDrivers()" "$ours_in" ""
row "sqlite3 <replace.sql (whole process)" "$peer" ""
printf 'ratio storeDrivers process/sqlite3: %s (storeDrivers alone: %s)\n' \
    "$(ratio "$ours" "$peer")" "$(ratio "$ours_in" "$peer")"

echo "makeImage: $files driver files of $size bytes"
"$tool" files "$work/img" $files $size
cat "$work/img/files/"* >/dev/null # both sides read from the page cache
before='rm -f "$work/image.bin"'
ours=$(seconds "$tool" image "$work/img" "$work/image.bin")
ours_in=$(inner "$tool" image "$work/img" "$work/image.bin")
ours_kb=$(peak "$tool" image "$work/img" "$work/image.bin")
image_bytes=$(stat -c %s "$work/image.bin")
before='rm -f "$work/cat.bin"'
peer=$(seconds sh -c "cat '$work/img/files/'* >'$work/cat.bin'")
peer_kb=$(peak sh -c "cat '$work/img/files/'* >'$work/cat.bin'")
cat_bytes=$(stat -c %s "$work/cat.bin")
row "bench_database image (whole process)" "$ours" "$ours_kb"
row "  of which makeImage()" "$ours_in" ""
row "cat files/* (whole process)" "$peer" "$peer_kb"
printf 'image %d bytes, cat %d bytes\n' "$image_bytes" "$cat_bytes"
printf 'ratio makeImage process/cat: %s (makeImage alone: %s)\n' \
    "$(ratio "$ours" "$peer")" "$(ratio "$ours_in" "$peer")"
