#!/usr/bin/env bash
# Installs what is missing, builds, and opens the desktop host with the module on an
# embedded server seeded with demo data. Without a display it renders one screen to a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  shot="$PWD/build/fundhost.png"
  # A screen of a common size: the offscreen platform's own is 800×800, and the host's first
  # window fits the screen it opens on.
  screens="$PWD/build/screens.json"
  echo '{"screens":[{"name":"shot","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}' \
    >"$screens"
  QT_QPA_PLATFORM="offscreen:configfile=$screens" build/bin/fundhost --embedded --user 1 --screenshot "$shot"
  echo "No display: the host's main window was written to $shot"
else
  exec build/bin/fundhost --embedded --user 1 "$@"
fi
