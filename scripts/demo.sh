#!/usr/bin/env bash
# Installs what is missing, builds lumo and runs it on the demo content.
# Runs the demo as an Android phone starts it; extra arguments go to `lumo run`
# (for example --seconds 15). With a display it opens the preview window on the
# demo's source, reloading what you save there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/app/lumo run --window --source content "$@"
fi
exec build/release/app/lumo run --platform android "$@"
