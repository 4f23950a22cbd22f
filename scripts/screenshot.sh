#!/usr/bin/env bash
# Makes doc/screenshot.png: the main window on the simulated fleet, on a virtual X display,
# once the first refresh has filled the device rows.
#
# It builds like run.sh (into build/, or KVN_BUILD_DIR), starts kvnsim with the demo fleet and
# the manager with a throw-away profile whose device list holds that fleet, waits
# KVN_SCREENSHOT_DELAY seconds (default 12: long enough for the slow and unreachable devices
# to show their state), grabs the screen with ImageMagick's import and stops everything.
# Stop ./run.sh first: both use the same loopback addresses.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/demo.sh
. scripts/demo.sh

build=${KVN_BUILD_DIR:-build}
delay=${KVN_SCREENSHOT_DELAY:-12}
size=${KVN_SCREENSHOT_SIZE:-1000x540}
output=${1:-$root/doc/screenshot.png}
program=$root/$build/src/kvnmanager
simulator=$root/$build/tools/kvnsim/kvnsim
work=""
program_pid=""

./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" kvnmanager kvnsim

# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    stop_process "$program_pid"
    program_pid=""
    demo_stop_display
    demo_stop_kvnsim
    if [ -n "$work" ]; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
work=$(mktemp -d "${TMPDIR:-/tmp}/kvnmanager-screenshot.XXXXXX")

# The window fills the virtual screen; no window manager draws a frame around it.
width=${size%x*}
height=${size#*x}
demo_seed_profile "$work/profile" \
    "$(printf '[MainWindow]\nsize=@Size(%d %d)\npos=@Point(0 0)\n' "$width" "$height")" >/dev/null
demo_prepare_kvnsim "$simulator"
demo_start_kvnsim "$simulator" "$work/kvnsim.log" "$work/profile/spool"
demo_use_profile "$work/profile"
demo_start_xvfb "$size" "$work/xvfb.log"

"$program" >"$work/kvnmanager.log" 2>&1 &
program_pid=$!
echo "Waiting $delay seconds for the first refresh."
sleep "$delay"
if ! process_alive "$program_pid"; then
    cat "$work/kvnmanager.log" >&2
    demo_fail "the manager quit before the screenshot."
fi

mkdir -p "$(dirname "$output")"
import -window root -strip "png:$output.new"
mv "$output.new" "$output"
echo "Wrote $output"
