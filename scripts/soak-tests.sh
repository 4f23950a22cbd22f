#!/usr/bin/env bash
# Runs the whole test suite N times (default 5) while a busy loop on every core competes with
# it, to find tests that fail only when the machine is slow. Prints each failing test with
# its output and exits non-zero when any run had a failure.
#
#   scripts/soak-tests.sh [N]
#
# KVN_SOAK_BUILD=DIR runs the tests of that existing build tree; otherwise build-test/ is
# configured and built first (Debug, as ./test.sh builds it). KVN_SOAK_JOBS sets ctest's
# parallel jobs (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-5}
jobs=${KVN_SOAK_JOBS:-$(nproc)}
case "$runs" in
'' | *[!0-9]*) echo "usage: $0 [N]" >&2; exit 2 ;;
esac

if [ -n "${KVN_SOAK_BUILD:-}" ]; then
    build=$(cd "$KVN_SOAK_BUILD" && pwd)
else
    ./scripts/install-deps.sh
    build=$root/build-test
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    ninja -C "$build"
fi

logs=$(mktemp -d)
load_pids=()
stop_load() {
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    load_pids=()
}
trap 'stop_load' EXIT
trap 'stop_load; exit 130' INT
trap 'stop_load; exit 143' TERM

failed_runs=0
for run in $(seq 1 "$runs"); do
    # One busy loop per core, at the tests' own priority: the suite gets about half of
    # the machine, as on a build server that runs other jobs.
    for _ in $(seq 1 "$(nproc)"); do
        (while :; do :; done) &
        load_pids+=($!)
    done
    log=$logs/run-$run.log
    start=$(date +%s)
    if (cd "$build" && ctest -j"$jobs" --output-on-failure) >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed_runs=$((failed_runs + 1))
    fi
    stop_load
    printf 'run %d of %d: %s in %d s (%s)\n' "$run" "$runs" "$result" \
        "$(($(date +%s) - start))" "$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)"
    if [ "$result" = FAILED ]; then
        # Each failure with what the test printed; the list of failures last.
        awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { printing = /\*\*\*|Failed|Timeout/ }
             /^[0-9]+% tests passed/ { printing = 0 }
             printing' "$log"
        sed -n '/^The following tests FAILED:/,$p' "$log"
    fi
done

echo "logs: $logs"
if [ "$failed_runs" -gt 0 ]; then
    echo "$failed_runs of $runs runs had failures"
    exit 1
fi
echo "all $runs runs passed"
