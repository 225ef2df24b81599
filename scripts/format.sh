#!/usr/bin/env bash
# Formats every C++ source and header with the committed .clang-format:
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists the files that differ and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--check" ]; then
    differ=$(git ls-files -z '*.cpp' '*.h' |
        xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
        sort)
    if [ -n "$differ" ]; then
        echo "These files differ from .clang-format (scripts/format.sh formats them):" >&2
        sed 's/^/  /' <<<"$differ" >&2
        exit 1
    fi
    echo "Every C++ file is formatted as .clang-format says."
else
    git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 16 clang-format -i
fi
