#!/usr/bin/env bash
# Installs what is missing, builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs each fuzz target briefly on its seeds and
# regression inputs (docs/fuzzing.md), and runs the suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset test
cmake --build --preset test
bash scripts/fuzz.sh 10
ctest --preset test -j "$(nproc)"
