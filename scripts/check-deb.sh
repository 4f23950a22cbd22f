#!/usr/bin/env bash
# Checks the Debian package that scripts/build-deb.sh built (or the one given): the desktop
# entry and the AppStream data validate, apt can satisfy its dependencies, lintian finds no
# error, and the program unpacked into a temporary root starts on the offscreen platform,
# finds its help pages and translations there, and is ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
package=${1:-$(ls build-deb/kvnmanager_*.deb)}
package=$(realpath "$package")
work=$(mktemp -d)
program_pid=""
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "check-deb: $*" >&2
    exit 1
}

echo "package: $package"
dpkg-deb --info "$package" | sed -n 's/^ \(Depends\|Recommends\|Installed-Size\):/  \1:/p'

unpacked=$work/root
dpkg -x "$package" "$unpacked"
for file in usr/bin/kvnmanager usr/bin/kvnctl usr/bin/kvnprobe \
    usr/share/applications/com.korvath.kvnmanager.desktop \
    usr/share/metainfo/com.korvath.kvnmanager.metainfo.xml \
    usr/share/icons/hicolor/48x48/apps/kvnmanager.png \
    usr/share/icons/hicolor/256x256/apps/kvnmanager.png \
    usr/share/man/man1/kvnmanager.1.gz usr/share/man/man1/kvnctl.1.gz \
    usr/share/man/man1/kvnprobe.1.gz \
    usr/share/kvnmanager/doc/en/index.htm usr/share/kvnmanager/doc/de/index.htm \
    usr/share/kvnmanager/translations/kvnmanager_de.qm \
    usr/share/doc/kvnmanager/copyright usr/lib/systemd/system/kvnctl-exporter.service; do
    [ -s "$unpacked/$file" ] || fail "the package lacks $file"
done

echo "desktop entry and AppStream data"
desktop-file-validate "$unpacked/usr/share/applications/com.korvath.kvnmanager.desktop"
appstreamcli validate --no-net --explain \
    "$unpacked/usr/share/metainfo/com.korvath.kvnmanager.metainfo.xml"

echo "dependencies"
apt-get install --simulate -qq "$package" >/dev/null || fail "apt cannot satisfy the dependencies"

echo "the unpacked program"
home=$work/home
log=$work/kvnmanager.log
mkdir -p "$home"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" LANG=de_DE.UTF-8 \
    QT_QPA_PLATFORM=offscreen "$unpacked/usr/bin/kvnmanager" /d 1 2>"$log" &
program_pid=$!
expected="help pages in $unpacked/usr/share/kvnmanager/doc"
# The window is up once the database of the first start exists.
for _ in $(seq 300); do
    if grep -qF "$expected" "$log" && [ -f "$home/data/Korvath/Korvath KVN Manager/db/kvndb" ]; then
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || { cat "$log" >&2; fail "kvnmanager ended early"; }
    sleep 0.2
done
grep -qF "$expected" "$log" || { cat "$log" >&2; fail "kvnmanager did not find its help pages"; }
grep -qF "translations in $unpacked/usr/share/kvnmanager/translations" "$log" ||
    fail "kvnmanager did not find its translations"
[ -f "$home/data/Korvath/Korvath KVN Manager/db/kvndb" ] || fail "kvnmanager did not start up"
kill "$program_pid"
wait "$program_pid" || true
program_pid=""
"$unpacked/usr/bin/kvnprobe" --help | grep -q 'KVN device' || fail "kvnprobe does not run"
"$unpacked/usr/bin/kvnctl" --help | grep -q 'KVN devices' || fail "kvnctl --help does not run"

echo "lintian"
lintian --fail-on error --tag-display-limit 0 "$package" | tee "$work/lintian.txt"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
