#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and runs one of them:
#   scripts/run.sh [ostrel|corvale|tamsel] [arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)")

program="${1:-ostrel}"
[ $# -gt 0 ] && shift
case "$program" in
    ostrel)  exec "$root/build/release/ostrel/ostrel" "$@" ;;
    corvale) exec "$root/build/release/corvale/corvale" "$@" ;;
    tamsel)  exec "$root/build/release/tamsel/tamsel" "$@" ;;
    *) echo "usage: scripts/run.sh [ostrel|corvale|tamsel] [arguments...]" >&2; exit 2 ;;
esac
