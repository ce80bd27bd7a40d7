#!/usr/bin/env bash
# Installs what is missing, builds lumo and runs it on the demo content.
# Extra arguments go to `lumo run` (for example --seconds 5).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
exec build/release/app/lumo run "$@"
