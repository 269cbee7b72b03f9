#!/usr/bin/env bash
# Remakes the documentation's pictures that the tests and the host take offscreen:
# docs/listscreen.png, docs/editor-edit.png, docs/editor-review.png,
# docs/listframe_multiselect_review.png and docs/fundhost.png. The tests themselves write
# their pictures into the build tree only; this script points them at docs/ (or at DIR).
#   scripts/screenshots.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs}")"
mkdir -p "$out"
scripts/build.sh
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen ZK_SCREENSHOT_DIR="$out"
build/bin/tst_listscreen_load screenshot
build/bin/tst_editor_review screenshots
build/bin/tst_listframe_grid screenshotMultiSelectWithReview
# The host on a fresh demo database, with a configuration of its own, on a screen of a common
# size (the offscreen platform's own is 800×800, and the host's first window fits its screen).
echo '{"screens":[{"name":"shot","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}' \
  >"$tmp/screens.json"
QT_QPA_PLATFORM="offscreen:configfile=$tmp/screens.json" \
XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" FUNDHOST_CONFIG="$tmp/fundhost.conf" \
  build/bin/fundhost --embedded --db "$tmp/demo.db" --user 1 --screenshot "$out/fundhost.png"
echo "Pictures written to $out"
