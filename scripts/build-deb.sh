#!/usr/bin/env bash
# Builds the Debian package of KVN Manager: a Release build in build-deb/ (or KVN_DEB_BUILD_DIR)
# of only what the package holds, then cpack, whose dependencies come from the binaries
# (dpkg-shlibdeps). Prints the package's path on its last line.
#
#   scripts/build-deb.sh                       # builds build-deb/kvnmanager_VERSION-1_ARCH.deb
#   sudo apt install ./build-deb/kvnmanager_*.deb
#   scripts/build-deb.sh --tree build-test     # packs an existing tree as it is configured
#
# With --tree the package is made from that tree's own build (test.sh packs its Debug test
# tree, whose binaries are stripped into the package, so that checking the packaging costs
# no build of its own); the package to ship comes from the Release build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KVN_DEB_BUILD_DIR:-build-deb}
existing_tree=0
if [ "${1:-}" = "--tree" ]; then
    [ $# -eq 2 ] || { echo "usage: scripts/build-deb.sh [--tree DIR]" >&2; exit 2; }
    build=$2
    existing_tree=1
    [ -f "$build/CMakeCache.txt" ] || { echo "build-deb: $build is not a build tree" >&2; exit 2; }
fi

./scripts/install-deps.sh
if [ "$existing_tree" = 0 ]; then
    # The package needs only the programs and their data; installing must not build the tests.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DKVN_PRECOMPILED_HEADERS=ON >/dev/null
fi
ninja -C "$build" kvnmanager kvnctl kvnprobe kvnhelp kvnpackagefiles
rm -f "$build"/kvnmanager_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/kvnmanager_*.deb
