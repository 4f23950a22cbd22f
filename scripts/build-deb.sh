#!/usr/bin/env bash
# Builds the Debian package of KVN Manager: a Release build in build-deb/ (or KVN_DEB_BUILD_DIR)
# of only what the package holds, then cpack, whose dependencies come from the binaries
# (dpkg-shlibdeps). Prints the package's path on its last line.
#
#   scripts/build-deb.sh                       # builds build-deb/kvnmanager_VERSION-1_ARCH.deb
#   sudo apt install ./build-deb/kvnmanager_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KVN_DEB_BUILD_DIR:-build-deb}

./scripts/install-deps.sh
# The package needs only the programs and their data; installing must not build the tests.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DKVN_PRECOMPILED_HEADERS=ON >/dev/null
ninja -C "$build" kvnmanager kvnctl kvnprobe kvnhelp kvnpackagefiles
rm -f "$build"/kvnmanager_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/kvnmanager_*.deb
