#!/usr/bin/env bash
# Installs what is missing, builds the one optimised program asked for and runs it:
#   scripts/run.sh [ostrel|corvale|tamsel] [arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

program="${1:-ostrel}"
[ $# -gt 0 ] && shift
case "$program" in
    ostrel | corvale | tamsel) ;;
    *) echo "usage: scripts/run.sh [ostrel|corvale|tamsel] [arguments...]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" --target "$program")
exec "$root/build/release/$program/$program" "$@"
