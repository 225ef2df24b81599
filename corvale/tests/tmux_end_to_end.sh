#!/usr/bin/env bash
# Runs corvale on two maps in a real terminal (tmux): presses keys, reads the screen back, starts the
# run with Enter, then checks what the stand-in tools were given and the files left behind.
set -euo pipefail
exe=$1
command -v tmux >/dev/null || { echo "tmux is not installed: end-to-end test skipped"; exit 77; }

root=$(mktemp -d "${TMPDIR:-/tmp}/corvale-tmux-XXXXXX")
sock="corvale-e2e-$$-$RANDOM"
tmx() { tmux -L "$sock" "$@"; }
cleanup() { tmx kill-server 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT
unset TMUX
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${TERM:-xterm}
[ "$TERM" = dumb ] && export TERM=xterm

work=$root/work tools=$root/tools out=$root/out
mkdir -p "$work/maps" "$tools" "$out"
for tool in qbsp light vis; do
    {
        echo '#!/bin/sh'
        echo '{ printf "%s" "${0##*/}"; for a in "$@"; do printf " [%s]" "$a"; done; echo; } >> "${0%/*}/calls.log"'
        echo 'map=; level=; for a in "$@"; do map=$level; level=$a; done'
        case $tool in
        qbsp) echo 'cat "$map" > "$level"; for e in h1 h2 prt pts; do echo $e > "${level%.bsp}.$e"; done' ;;
        *) echo "echo $tool >> \"\$level\"" ;;
        esac
    } > "$tools/$tool"
    chmod +x "$tools/$tool"
done
printf '{\r\n"classname" "worldspawn"\r\n"wad" "gfx/old.wad"\r\n}\r\n' > "$work/maps/a.map"
printf '{\n"wad" "gfx/old.wad"\n"message" "a wad of fun"\n}\n' > "$work/maps/b.map"
{
    for pair in "util_dir=$tools" "output_dir=$out" tog_a=0 tog_b=0 tog_c=0 qbsp_threads=124 tog_d=0 \
        'project_path=c:\quake' tog_e=0 tog_f=0 tog_g=0 tog_h=0 tog_i=0 light_threads=124 tog_j=0 level=4 \
        tog_k=0 tog_l=0 tog_m=0 vis_threads=124 tog_v=1 tog_w=1 tog_x=1 redirect=0 'redirect_file=out.txt' \
        tog_t=1 wad_file=/w/base.wad; do
        printf '%s\r\n%s\r\n' "${pair%%=*}" "${pair#*=}"
    done
} > "$work/corvale.cfg"

screen() { tmx capture-pane -p -t e2e; }
# The text of Width cells from column X, row Y (both from 1).
cell() { local line; line=$(screen | sed -n "$2p"); line="$line$(printf '%80s' '')"; printf '%s' "${line:$(($1 - 1)):$3}"; }
fail() { echo "FAILED: $*"; echo "--- screen ---"; screen || true; exit 1; }
deadline() { echo $((SECONDS + 60)); }
wait_text() {
    local until; until=$(deadline)
    while ! screen | grep -qF -- "$1"; do
        ((SECONDS < until)) || fail "no '$1' on the screen"
        sleep 0.1
    done
}
wait_cell() {
    local until; until=$(deadline)
    while [ "$(cell "$1" "$2" "${#3}")" != "$3" ]; do
        ((SECONDS < until)) || fail "no '$3' at $1,$2 (found '$(cell "$1" "$2" "${#3}")')"
        sleep 0.1
    done
}

tmx -f /dev/null new-session -d -s e2e -x 80 -y 25 -c "$work" \
    "'$exe' maps/a.map maps/b.map 2> '$root/stderr'; echo \$? > '$root/status'"

wait_text "Enter letter to toggle or <ENTER> to go."
wait_cell 6 3 "Current map: maps/a.map"
wait_cell 2 4 "╔════"
wait_cell 54 10 "X"
wait_cell 3 22 "Using texture wad: /w/base.wad"
wait_cell 22 23 "$tools"

tmx send-keys -t e2e a
wait_cell 9 7 X
tmx send-keys -t e2e n
wait_cell 6 3 "Current map: maps/b.map"
wait_cell 9 7 " "
tmx send-keys -t e2e c
wait_cell 9 9 X
tmx send-keys -t e2e Space
wait_cell 21 9 "     "
tmx send-keys -t e2e 8 Enter j
wait_cell 28 16 X
tmx send-keys -t e2e 7
wait_cell 38 16 7
tmx send-keys -t e2e 3
wait_cell 38 16 3
tmx send-keys -t e2e p
wait_cell 6 3 "Current map: maps/a.map"
wait_cell 21 9 "124  "
tmx send-keys -t e2e p
wait_cell 65 16 "First map"
tmx send-keys -t e2e N
wait_cell 65 16 "Last map"
wait_cell 21 9 "8    "
tmx send-keys -t e2e Enter

until=$(deadline)
while [ ! -s "$root/status" ]; do
    ((SECONDS < until)) || fail "corvale did not finish"
    sleep 0.1
done
[ "$(cat "$root/status")" = 0 ] || { cat "$root/stderr"; fail "exit status $(cat "$root/status")"; }

expected="qbsp [-nojunc] [maps/a.map] [a.bsp]
light [a.bsp]
vis [a.bsp]
qbsp [-threads] [8] [maps/b.map] [b.bsp]
light [b.bsp]
vis [-level] [3] [b.bsp]"
[ "$(cat "$tools/calls.log")" = "$expected" ] || fail "tools were given: $(cat "$tools/calls.log")"

[ "$(cat "$work/maps/a.map")" = "$(printf '{\r\n"classname" "worldspawn"\r\n  "wad" "/w/base.wad"\r\n}\r')" ] ||
    fail "a.map: $(cat -A "$work/maps/a.map")"
[ "$(cat "$work/maps/b.map")" = "$(printf '{\n  "wad" "/w/base.wad"\n"message" "a wad of fun"\n}')" ] ||
    fail "b.map: $(cat "$work/maps/b.map")"
[ "$(ls "$work/maps")" = "$(printf 'a.map\nb.map')" ] || fail "maps/ holds: $(ls "$work/maps")"
[ "$(ls "$out")" = "$(printf 'a.bsp\nb.bsp')" ] || fail "output directory holds: $(ls "$out")"
[ "$(tail -n 2 "$out/b.bsp")" = "$(printf 'light\nvis')" ] || fail "b.bsp: $(cat "$out/b.bsp")"
[ "$(ls "$work")" = "$(printf 'corvale.cfg\nmaps')" ] || fail "work directory holds: $(ls "$work")"
echo "end-to-end run passed"
