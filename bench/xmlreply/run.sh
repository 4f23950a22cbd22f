#!/usr/bin/env bash
# Device reply parsing: the reply reader fed in 4 KiB chunks beside libxml2's
# `xmllint --stream --noout` on the same 20 MB settings reply.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
tool=$build/bench/xmlreply/bench_xmlreply
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" generate "$work/details.xml" >/dev/null
size=$(stat -c %s "$work/details.xml")
# Device texts hold bare "&", which the reader takes literally; xmllint gets the same
# document with them escaped, as the reader itself sees it.
sed 's/&/\&amp;/g' "$work/details.xml" >"$work/details-escaped.xml"

# Best of three runs each; peak memory from /usr/bin/time.
best() { sort -n | head -n 1; }
ours=$(for i in 1 2 3; do /usr/bin/time -f '%e %M' -o "$work/t" "$tool" parse "$work/details.xml" >/dev/null; cat "$work/t"; done | best)
peer=$(for i in 1 2 3; do /usr/bin/time -f '%e %M' -o "$work/t" xmllint --stream --noout "$work/details-escaped.xml"; cat "$work/t"; done | best)
# The parser's own time, without process start-up.
inner=$("$tool" parse "$work/details.xml" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
idle=$(/usr/bin/time -f '%M' "$tool" parse /dev/null 2>&1 >/dev/null | tail -n 1)

read -r ours_s ours_kb <<<"$ours"
read -r peer_s peer_kb <<<"$peer"
printf 'reply: %d bytes (5 000 queues, 2 000 drivers)\n' "$size"
printf '%-28s %8s s  %8s KiB peak\n' "reply reader (4 KiB chunks)" "$ours_s" "$ours_kb"
printf '%-28s %8s s  %8s KiB peak\n' "xmllint --stream --noout" "$peer_s" "$peer_kb"
printf 'parse time inside the process: %s s\n' "$inner"
printf 'time ratio reader/xmllint: %s\n' "$(echo "scale=2; $ours_s / $peer_s" | bc -l 2>/dev/null || awk "BEGIN{printf \"%.2f\", $ours_s/$peer_s}")"
printf 'memory above an idle run: %d KiB (reply %d KiB)\n' "$((ours_kb - idle))" "$((size / 1024))"
