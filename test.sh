#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds KVN Manager and runs every test: first the
# normal build, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each libFuzzer target for a bounded time. Between them it
# builds the Debian package and checks it (scripts/build-deb.sh, scripts/check-deb.sh).
#
# Each build has its own tree, apart from run.sh's build/ (RelWithDebInfo), so that running
# one script after the other rebuilds nothing: build-test/ (Debug), build-asan/ (Debug with
# the sanitizers), build-fuzz/ (clang, RelWithDebInfo) and build-deb/ (Release, the package).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${KVN_FUZZ_SECONDS:-30}

./scripts/install-deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "build"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C build-test

step "tests"
(cd build-test && ctest --output-on-failure -j"$jobs")

step "Debian package"
./scripts/build-deb.sh
./scripts/check-deb.sh

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVN_SANITIZE=ON >/dev/null
ninja -C build-asan

step "tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")

step "fuzzers (${fuzz_seconds} s each)"
# The stored inputs first, then a fixed seed: the same fuzzing in every run.
./scripts/fuzz.sh --check "$fuzz_seconds"

step "all tests passed"
