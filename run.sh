#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds KVN Manager and starts it.
# Arguments are passed to the program (for example /l for the debug log window).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build

program=build/src/kvnmanager
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the window is served over VNC on port 5900 (view it with any VNC viewer, e.g. vncviewer localhost:5900)."
    exec "$program" -platform vnc:port=5900 "$@"
fi
exec "$program" "$@"
