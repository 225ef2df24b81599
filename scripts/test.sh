#!/usr/bin/env bash
# Installs what is missing, checks the code's format, then builds and runs every test: an optimised build with
# assertions (followed by clang-tidy over the programs' sources), an ASan+UBSan build, and a short run of each
# libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/format.sh --check

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

for preset in checked asan fuzz; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
    if [ "$preset" = checked ]; then
        echo "=== clang-tidy ==="
        scripts/tidy.sh build/checked
    fi
done
echo "All tests passed."
