#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz: all of them, or those named after SECONDS. An
# exploration runs them one after the other (each may use the machine); the check runs one
# per core at once.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#       Exploration before a submission: each target for SECONDS (600 by default) from
#       random seeds. The corpus it grows stays in build-fuzz/fuzz-corpus/ for the next
#       exploration; a target stops at its first find (crash, leak, time-out, memory),
#       which stays with the fuzzer's report in build-fuzz/fuzz-findings/TIME/TARGET/.
#   scripts/fuzz.sh --check [SECONDS [TARGET...]]
#       The test run's fuzzing (test.sh): each target first reads every stored input of
#       tests/fuzz/corpus/TARGET/, then fuzzes for SECONDS (30 by default) from them with a
#       fixed seed: the inputs it tries are the same in every run, as many as the time
#       allows, so that a run finds what the run before found. Fails on any find, on a
#       target without stored inputs and on a target that did not run.
#
# Both exit non-zero on a find. Environment: KVN_FUZZ_BUILD (the build tree, build-fuzz),
# KVN_FUZZ_TIMEOUT (seconds one input may take before it counts as a hang, 30),
# KVN_FUZZ_SEED (the check's seed, 1). A find is mended with a unit test, and its input
# added to tests/fuzz/corpus/TARGET/ under a name that says what it holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
if [ $# -ge 1 ] && ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [--check] [SECONDS [TARGET...]]" >&2
    exit 2
fi
seconds=${1:-$([ "$check" = 1 ] && echo 30 || echo 600)}
if [ $# -ge 1 ]; then
    shift
fi
build=${KVN_FUZZ_BUILD:-build-fuzz}
timeout=${KVN_FUZZ_TIMEOUT:-30}
seed=${KVN_FUZZ_SEED:-1}

# Qt seeds its hashes at random; a fixed seed keeps the paths the fuzzer sees the same
# from one run to the next.
export QT_HASH_SEED=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A tree of its own is made on first use; a given one (test.sh passes its sanitizer tree,
# which holds the fuzz targets when built with clang) is used as it is configured.
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKVN_FUZZ=ON >/dev/null
fi
mapfile -t fuzzers < <(ninja -C "$build" -t targets all |
    sed -n 's/^\(fuzz_[a-z0-9_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u)
if [ ${#fuzzers[@]} -eq 0 ]; then
    echo "No fuzz targets in $build" >&2
    exit 1
fi
if [ $# -gt 0 ]; then
    for name in "$@"; do
        if ! printf '%s\n' "${fuzzers[@]}" | grep -qx "$name"; then
            echo "No fuzz target $name; there are: ${fuzzers[*]}" >&2
            exit 2
        fi
    done
    fuzzers=("$@")
fi
nice ninja -C "$build" "${fuzzers[@]}"

# The inputs a fuzzer stopped at, with what it reported.
show_findings() { # directory log
    tail -n 40 "$2"
    local input
    for input in "$1"/crash-* "$1"/leak-* "$1"/timeout-* "$1"/oom-*; do
        [ -f "$input" ] || continue
        printf '%s (%d bytes, base64):\n%s\n' "$input" "$(stat -c %s "$input")" \
            "$(head -c 16384 "$input" | base64)"
    done
}

# How many inputs a fuzzer ran, from its final statistics; 0 when it printed none.
executed() { # log
    sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)$/\1/p' "$1" | tail -n 1 |
        grep . || echo 0
}

# The check of one target: its stored inputs, then SECONDS of fuzzing from them with the
# fixed seed. Prints what it found; fails on a find or when it did not fuzz.
check_target() { # name fuzzer inputs...
    local name=$1 fuzzer=$2
    shift 2
    local inputs=("$@") work status=0
    work=$(mktemp -d)
    # The stored inputs first, each once: one that fails is a fault found before.
    if ! "$fuzzer" -timeout="$timeout" -artifact_prefix="$work/" "${inputs[@]}" \
        >"$work/log" 2>&1; then
        echo "$name: the stored input $(sed -n 's/^Running: //p' "$work/log" | tail -n 1)" \
            "fails"
        show_findings "$work" "$work/log"
        rm -rf "$work"
        return 1
    fi
    mkdir "$work/corpus"
    cp "${inputs[@]}" "$work/corpus/"
    echo "$name: ${#inputs[@]} stored inputs passed; fuzzing ${seconds} s, seed $seed"
    # Without the operands of comparisons as hints: they include heap addresses, which
    # differ from run to run and would steer the mutations elsewhere each time.
    if ! "$fuzzer" -seed="$seed" -use_cmp=0 -max_total_time="$seconds" \
        -timeout="$timeout" -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
        >"$work/log" 2>&1; then
        echo "$name: a new find (seed $seed; the same run finds it again)"
        show_findings "$work" "$work/log"
        status=1
    elif [ "$(executed "$work/log")" -le ${#inputs[@]} ]; then
        echo "$name: did not fuzz"
        tail -n 20 "$work/log"
        status=1
    else
        grep -E '^(stat::number_of_executed_units|Done)' "$work/log" || true
    fi
    rm -rf "$work"
    return $status
}

# The check runs the targets side by side, one per core (each fuzzer is one process on one
# core, so each still gets its SECONDS of a core); their reports follow in the targets'
# order.
checks=$(mktemp -d)
trap 'rm -rf "$checks"' EXIT
running=0
parallel=$(nproc)

# Each exploration keeps its finds apart.
stamp=$(date +%Y%m%d-%H%M%S)
failed=()
for name in "${fuzzers[@]}"; do
    fuzzer=$build/tests/fuzz/$name
    stored=tests/fuzz/corpus/${name#fuzz_}
    if [ ! -x "$fuzzer" ]; then
        echo "$name: not built ($fuzzer)" >&2
        failed+=("$name")
        continue
    fi
    mapfile -t inputs < <(find "$stored" -maxdepth 1 -type f 2>/dev/null | sort)
    if [ ${#inputs[@]} -eq 0 ]; then
        echo "$name: no stored corpus in $stored" >&2
        failed+=("$name")
        continue
    fi

    if [ "$check" = 1 ]; then
        if [ "$running" -ge "$parallel" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        (
            status=0
            check_target "$name" "$fuzzer" "${inputs[@]}" >"$checks/$name.log" 2>&1 || status=$?
            echo "$status" >"$checks/$name.status"
        ) &
        running=$((running + 1))
    else
        corpus=$build/fuzz-corpus/$name
        findings=$build/fuzz-findings/$stamp/$name
        mkdir -p "$corpus" "$findings"
        cp -n "${inputs[@]}" "$corpus/"
        echo "$name: fuzzing ${seconds} s from $(find "$corpus" -type f | wc -l) inputs"
        if nice "$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" >"$findings/log" 2>&1; then
            if [ "$(executed "$findings/log")" -eq 0 ]; then
                echo "$name: did not run"
                tail -n 20 "$findings/log"
                failed+=("$name")
            else
                echo "$name: $(executed "$findings/log") inputs run, nothing found; corpus" \
                    "now $(find "$corpus" -type f | wc -l) inputs"
                rm -r "$findings"
            fi
        else
            echo "$name: FOUND a fault ($(grep -m1 '^INFO: Seed:' "$findings/log" ||
                echo 'seed unknown'))"
            show_findings "$findings" "$findings/log"
            echo "Reproduce with: $fuzzer INPUT; the report is $findings/log"
            failed+=("$name")
        fi
    fi
done
wait
if [ "$check" = 1 ]; then
    for name in "${fuzzers[@]}"; do
        [ -f "$checks/$name.status" ] || continue
        cat "$checks/$name.log"
        if [ "$(cat "$checks/$name.status")" != 0 ]; then
            failed+=("$name")
        fi
    done
fi

rmdir "$build/fuzz-findings/$stamp" 2>/dev/null || true
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "Every fuzz target ran without a find."
