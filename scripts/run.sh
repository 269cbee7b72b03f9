#!/usr/bin/env bash
# Installs what is missing, builds, and opens the desktop host with the module on an
# embedded server seeded with demo data. Without a display it renders one screen to a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  shot="$PWD/build/fundhost.png"
  QT_QPA_PLATFORM=offscreen build/bin/fundhost --embedded --user 1 --screenshot "$shot"
  echo "No display: the host's main window was written to $shot"
else
  exec build/bin/fundhost --embedded --user 1 "$@"
fi
