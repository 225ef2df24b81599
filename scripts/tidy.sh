#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over the programs' sources (not their tests, benchmarks or
# fuzz targets) as a configured build compiles them (default build/checked); any finding fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/checked}"
[ -f "$build/compile_commands.json" ] || { echo "No $build/compile_commands.json: configure that build first." >&2; exit 2; }
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$(pwd)/(tamsel|corvale|ostrel)/(?!tests/|bench/|fuzz/).*\.cpp$"
