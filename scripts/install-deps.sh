#!/usr/bin/env bash
# Installs every Debian package that building, running and testing KVN Manager need.
# Idempotent and non-interactive: it asks apt only for what is missing, and refreshes
# the package lists only when something has to be installed.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld libxml2-dev
    # Qt 6: Core, Gui, Widgets, Network, Sql + SQLite driver, Test, HttpServer
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite qt6-qpa-plugins
    # running without a display (virtual X display served over VNC), screenshots
    xvfb xauth x11vnc imagemagick
    # setcap lets the simulator open ports 80 and 161 without running as root; ss, ps
    libcap2-bin iproute2 procps
    # independent peers used by tests and benchmarks
    curl libxml2-utils snmp snmpd sqlite3 time
    prometheus # scrapes kvnctl's exporter in its test; promtool checks the exporter's page
    python3 # the HTTP server the simulator benchmark compares with
    libssl-dev openssl # kvnsim signs the manager installer with OpenSSL (Ed25519)
    # translations (lupdate, lrelease, Qt's CMake macros) and Qt's own German texts
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    # the Debian package and its checks
    dpkg-dev fakeroot desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    echo "Installing system packages (needs sudo): ${missing[*]}" >&2
    sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
