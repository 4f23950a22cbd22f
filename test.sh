#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds KVN Manager and runs every test: first the
# normal build, then the Debian package made from it and checked (scripts/build-deb.sh,
# scripts/check-deb.sh), then the same suite built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then each libFuzzer target of that build for a bounded time
# (scripts/fuzz.sh --check). Each step's duration is printed, and all of them at the end.
#
# Two trees, apart from run.sh's build/ (RelWithDebInfo), so that running one script after
# the other rebuilds nothing: build-test/ (Debug, gcc; the package is made from it) and
# build-asan/ (Debug with the sanitizers, clang; it also holds the fuzz targets).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${KVN_FUZZ_SECONDS:-30}

steps=()
step_name=""
step_start=0
run_start=$(date +%s)
end_step() {
    [ -n "$step_name" ] || return 0
    local seconds=$(($(date +%s) - step_start))
    steps+=("$(printf '%5d s  %s' "$seconds" "$step_name")")
    printf -- '--- %s: %d s\n' "$step_name" "$seconds"
    step_name=""
}
step() {
    end_step
    step_name=$*
    step_start=$(date +%s)
    printf '\n=== %s ===\n' "$step_name"
}
summary() {
    end_step
    printf '\n=== step times ===\n'
    printf '%s\n' "${steps[@]}"
    printf '%5d s  in all\n' "$(($(date +%s) - run_start))"
}
trap summary EXIT

step "system packages"
./scripts/install-deps.sh

step "build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX=/usr \
    -DKVN_LINKER=lld >/dev/null
ninja -C build-test

step "tests"
(cd build-test && ctest --output-on-failure -j"$jobs")

step "Debian package"
package=$(./scripts/build-deb.sh --tree build-test | tail -n 1)
./scripts/check-deb.sh "$package"

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKVN_SANITIZE=ON -DKVN_LINKER=lld >/dev/null
ninja -C build-asan

step "tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")

step "fuzzers (${fuzz_seconds} s each)"
# The stored inputs first, then a fixed seed: the same fuzzing in every run.
KVN_FUZZ_BUILD=build-asan ./scripts/fuzz.sh --check "$fuzz_seconds"

step "all tests passed"
