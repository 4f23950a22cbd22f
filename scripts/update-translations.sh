#!/usr/bin/env bash
# Brings translations/kvnmanager_*.ts up to date with the sources: new texts are added as
# unfinished (the translation test lists them), texts no longer used are dropped. Translate
# the new entries afterwards, for example with Qt Linguist, and commit the .ts files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

lupdate=$(command -v lupdate || true)
if [ -z "$lupdate" ]; then
    lupdate=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null)/lupdate
fi

for ts in translations/kvnmanager_*.ts; do
    "$lupdate" -recursive src tools/kvnctl -no-obsolete -locations none -ts "$ts"
done
