#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds KVN Manager and starts it on a simulated fleet.
#
# kvnsim (tools/kvnsim) serves a dozen devices of every kind on 127.0.0.2 to 127.0.0.13 and
# the maker's update server on 127.0.0.1. The manager runs with a demo profile of its own
# (build/demo, or the directory in KVN_DEMO_HOME) whose device list holds that fleet from
# the first start on, so the user's own settings, database and backups are never touched.
# kvnsim stops when the manager quits.
#
#   KVN_DEMO=0 ./run.sh   the manager on the user's own settings, without kvnsim (real devices)
#   KVN_DEMO_MANAGER_UPDATE=1 ./run.sh   the update server offers the manager a newer version,
#                         so the manager's update box comes up at start (by default it offers
#                         the version being built, and the window opens on the fleet)
#   KVN_VNC_PORT=N        VNC port when there is no display (default 5900)
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM chosen) the window
# runs on a virtual X display (Xvfb) that is served over VNC on this machine only.
# Arguments are passed to the program (for example /l for the debug log window).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
# shellcheck source=scripts/demo.sh
. scripts/demo.sh

demo=${KVN_DEMO:-1}
profile=${KVN_DEMO_HOME:-$root/build/demo}
vnc_port=${KVN_VNC_PORT:-5900}
screen_size=${KVN_SCREEN_SIZE:-1280x800}
program=$root/build/src/kvnmanager
simulator=$root/build/tools/kvnsim/kvnsim
program_pid=""
logs=""

case "$demo" in
0 | 1) ;;
*) demo_fail "KVN_DEMO is 1 (the simulated fleet, the default) or 0 (your own settings and devices), not '$demo'." ;;
esac
# The device update wizard keeps its newer device software either way.
manager_offer=()
case "${KVN_DEMO_MANAGER_UPDATE:-0}" in
0) manager_offer=(--manager-version "$(sed -n 's/^project(KVNManager VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)") ;;
1) ;;
*) demo_fail "KVN_DEMO_MANAGER_UPDATE is 0 (the update server offers the version being built, the default) or 1 (a newer one), not '${KVN_DEMO_MANAGER_UPDATE}'." ;;
esac

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# What this script starts: the program, its help pages and the simulator (./test.sh builds
# everything, in build-test/).
ninja -C build kvnmanager kvnhelp kvnsim

# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    stop_process "$program_pid"
    program_pid=""
    demo_stop_display
    demo_stop_kvnsim
    if [ -n "$logs" ]; then
        rm -rf "$logs"
    fi
}
trap cleanup EXIT
trap 'echo "Interrupted." >&2; exit 130' INT
trap 'exit 143' TERM HUP
logs=$(mktemp -d "${TMPDIR:-/tmp}/kvnmanager-run.XXXXXX")

if [ "$demo" = 1 ]; then
    # A seeded window size; without a window manager (under VNC) it cannot be resized.
    demo_seed_profile "$profile" $'[MainWindow]\nsize=@Size(1160 680)\npos=@Point(40 40)\n'
    demo_prepare_kvnsim "$simulator"
    demo_start_kvnsim "$simulator" "$logs/kvnsim.log" "$profile/spool" "${manager_offer[@]}"
    demo_show_fleet "$logs/kvnsim.log"
    demo_use_profile "$profile"
    # The update checks ask kvnsim's update server and trust the key it signs the installer with.
    export KVN_UPDATE_SERVER="${demo_fleet_base%.*}.1" KVN_UPDATE_KEY="$profile/spool/update-public.pem"
    echo "Demo profile: $profile (settings in config/, database and backups in data/)."
    echo "Devices that ask for a password take the one listed above. KVN_DEMO=0 ./run.sh starts"
    echo "the manager on your own settings instead, for real devices."
else
    echo "KVN_DEMO=0: starting the manager on your own settings, without the simulated fleet."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    demo_start_xvfb "$screen_size" "$logs/xvfb.log"
    demo_start_vnc "$vnc_port" "$logs/x11vnc.log"
    cat <<EOF

No display found (DISPLAY and WAYLAND_DISPLAY are unset), so the manager runs on a virtual
X display ($DISPLAY, $screen_size) served over VNC on port $vnc_port of this machine only,
without a password. To see it:
    on this machine:       vncviewer localhost:$vnc_port
    from another machine:  ssh -L $vnc_port:localhost:$vnc_port $(id -un)@$(hostname)
                           then, on that machine: vncviewer localhost:$vnc_port
No window manager runs there: click into the window before using shortcuts.
Quit the manager (Program > Quit, Ctrl+Q) or press Ctrl-C here to stop everything.

EOF
fi

echo "Starting KVN Manager."
"$program" "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
echo "KVN Manager has quit (exit status $status)."
exit "$status"
