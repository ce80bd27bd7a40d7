#!/usr/bin/env bash
# Regenerates docs/lua-api.md from the class declarations (after adding or
# describing a class or member). Builds `lumo` with the test preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build/test ] || cmake --preset test >/dev/null
cmake --build --preset test --target lumo >/dev/null
build/test/app/lumo api --markdown > docs/lua-api.md
echo "docs/lua-api.md regenerated"
