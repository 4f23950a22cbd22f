#!/usr/bin/env bash
# Runs one benchmark (or all): bench/run.sh [NAME ...]. Builds a release tree first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    names=()
    for d in "$root"/bench/*/; do [ -x "$d/run.sh" ] && names+=("$(basename "$d")"); done
fi
for name in "${names[@]}"; do
    echo "== $name =="
    "$root/bench/$name/run.sh" "$build"
done
