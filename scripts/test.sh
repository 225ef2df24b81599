#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: an optimised build with assertions,
# an ASan+UBSan build, and a short run of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

for preset in checked asan fuzz; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
echo "All tests passed."
