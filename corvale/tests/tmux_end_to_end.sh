#!/usr/bin/env bash
# Runs corvale on two maps in a real terminal (tmux): presses keys, reads the screen back, starts the
# run with Enter, then checks what the stand-in tools were given and the files left behind. Then, from
# a shell with job control: keys that send escape sequences, UTF-8 typing, long values, a terminal
# that is resized and made too small, suspend and resume, Ctrl+C, a fatal error, and the exit status.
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
        light) echo 'echo light >> "$level"; echo colours > "${level%.bsp}.lit"' ;;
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

pane=e2e
screen() { tmx capture-pane -p -t "$pane"; }
# The text of Width cells from column X, row Y (both from 1).
cell() { local line; line=$(screen | sed -n "$2p"); line="$line$(printf '%80s' '')"; printf '%s' "${line:$(($1 - 1)):$3}"; }
fail() { echo "FAILED: $*"; echo "--- screen ---"; screen 2>&1 | head -30 || true; cat "$root/stderr" "$root/status" 2>/dev/null; exit 1; }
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
[ "$(ls "$out")" = "$(printf 'a.bsp\na.lit\nb.bsp\nb.lit')" ] || fail "output directory holds: $(ls "$out")"
[ "$(tail -n 2 "$out/b.bsp")" = "$(printf 'light\nvis')" ] || fail "b.bsp: $(cat "$out/b.bsp")"
[ "$(ls "$work")" = "$(printf 'corvale.cfg\nmaps')" ] || fail "work directory holds: $(ls "$work")"
echo "end-to-end run passed"

pane=job
tmx -f /dev/null new-session -d -s job -x 80 -y 25 -c "$work" "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
wait_text '$'
tmx send-keys -t job "'$exe' maps/a.map 2> '$root/stderr2'" Enter
wait_text "Enter letter to toggle or <ENTER> to go."
wait_cell 54 10 X

# Cursor and function keys are read whole and do nothing (as letters, Up would switch a, F1 go to
# the previous map, Home switch h, End f, Page Up open the project path prompt with its 5 and ~).
tmx send-keys -t job Up Down Left Right F1 F5 F12 Home End PageUp Delete
tmx send-keys -t job Escape
sleep 1  # a person pressing Escape alone, then k a moment later
tmx send-keys -t job k
wait_cell 28 17 X
for at in "9 7" "9 8" "56 7" "32 8" "9 10" "28 16" "54 11"; do
    [ "$(cell $at 1)" = "$([ "$at" = "54 11" ] && echo X || echo ' ')" ] || fail "a key sequence switched the flag at $at"
done
[ "$(cell 65 16 9)" = "         " ] || fail "a key sequence acted as a key: $(cell 62 16 16)"

# Typed input in its field: backspace takes back whole UTF-8 characters, a wide one included.
tmx send-keys -t job d x
wait_cell 18 10 "     "
tmx send-keys -t job -l 'zé中'
wait_text 'zé中'
tmx send-keys -t job BSpace BSpace
wait_cell 18 10 "z   "
tmx send-keys -t job -l 'ab'
tmx send-keys -t job Enter
wait_cell 18 10 "zab "
[ "$(cell 45 10 1)" = ">" ] || fail "the project path field was overrun"
# A key with echo that is not a digit: only a character of one cell is written, inside the field.
tmx send-keys -t job j
tmx send-keys -t job -l 'é中'
tmx send-keys -t job 3
wait_cell 37 16 "<3>"

# A long value is cut to its field with a mark; the stored value stays whole.
long=$(printf 'r%.0s' $(seq 140))
tmx send-keys -t job z x
tmx send-keys -t job -l "$long"
wait_cell 33 20 "…rrrrrrrr"
tmx send-keys -t job Enter
wait_cell 28 19 X
[ "$(cell 78 20 3)" = "   " ] || fail "typed text went past its field: $(cell 70 20 11)"
wait_cell 27 1 "Corvale v1.1"
# After Enter the field shows the value as a redraw does: its start, cut with a mark.
wait_cell 33 20 "$(printf 'r%.0s' $(seq 44))…"

# A Tab ends the typed number; the field shows the count stored, and the light prompt takes the rest.
tmx send-keys -t job c x 1 Tab 6 Enter
wait_cell 21 9 "1    "
tmx send-keys -t job i x
wait_cell 68 8 "6    "

# Too small: a plain notice, keys other than Q do nothing; back to size, the whole menu returns.
tmx resize-window -t job -x 60 -y 20
wait_text "The terminal is 60 x 20."
wait_text "Enlarge it, or press Q to quit."
tmx send-keys -t job a
tmx resize-window -t job -x 80 -y 25
wait_cell 6 3 "Current map: maps/a.map"
wait_cell 21 21 "Enter letter to toggle or <ENTER> to go."
[ "$(cell 9 7 1)" = " " ] || fail "a key pressed while the terminal was too small acted"
[ "$(cell 28 17 1)" = X ] && [ "$(cell 18 10 3)" = zab ] || fail "the menu came back without its values"

# Suspend gives the terminal back in its normal mode; resume redraws the whole screen.
tmx send-keys -t job C-z
wait_text "Stopped"
tmx send-keys -t job "stty -a | tr ' ;' '\n\n' | grep -x -e icanon -e echo -e -icanon -e -echo | tr '\n' ' '; echo mode" Enter
wait_text "icanon echo mode"
tmx send-keys -t job "fg" Enter
wait_cell 6 3 "Current map: maps/a.map"
wait_cell 28 17 X
! screen | grep -q -e Stopped -e "icanon echo" || fail "resume did not redraw the whole screen"
tmx send-keys -t job a
wait_cell 9 7 X

tmx send-keys -t job Enter
wait_text '$'
tmx send-keys -t job 'echo "status=$?"' Enter
wait_text "status=0"
[ "$(tail -n 1 "$tools/calls.log")" = "vis [-level] [3] [-v] [a.bsp]" ] || fail "tools were given: $(cat "$tools/calls.log")"
grep -qxF -- "qbsp [-nojunc] [-threads] [1] [-proj] [zab] [maps/a.map] [a.bsp]" "$tools/calls.log" ||
    fail "qbsp was given: $(cat "$tools/calls.log")"
grep -qxF -- "light [-threads] [6] [a.bsp]" "$tools/calls.log" || fail "light was given: $(cat "$tools/calls.log")"
[ -f "$work/$long" ] || fail "the tools' output did not go to the long redirect file"

# Ctrl+C, and a stop on a fatal error, leave the cursor below the menu on a fresh line: what the shell
# or the message writes next stands under the menu, not inside it.
row_of() { screen | grep -nF -- "$1" | tail -n 1 | cut -d: -f1; }
tmx send-keys -t job "clear; '$exe' maps/a.map" Enter
wait_text "Enter letter to toggle or <ENTER> to go."
tmx send-keys -t job C-c
tmx send-keys -t job 'echo "status=$?"' Enter
wait_text "status=130"
[ "$(screen | grep -F "Enter letter to toggle" | sed 's/ *$//')" = \
  "                    Enter letter to toggle or <ENTER> to go." ] || fail "the shell wrote into the menu after Ctrl+C"
(($(row_of "status=130") > $(row_of "Output directory: "))) || fail "the shell's output stands inside the menu"

tmx send-keys -t job "clear; '$exe' maps/a.map 2> /dev/tty" Enter
wait_text "Enter letter to toggle or <ENTER> to go."
mv "$work/corvale.cfg" "$root/corvale.cfg.kept"
tmx send-keys -t job r
wait_text "cannot open corvale.cfg to read the settings"
mv "$root/corvale.cfg.kept" "$work/corvale.cfg"
tmx send-keys -t job 'echo "status=$?"' Enter
wait_text "status=255"
(($(row_of "cannot open corvale.cfg") > $(row_of "Output directory: "))) || fail "the message stands inside the menu"
[ "$(screen | grep -F "k. [ ] V" | sed 's/ *$//')" = \
  "  P-Previous map     ║ k. [ ] V   m. [ ] Threads <124  >  ║ └────────────────┘" ] ||
    fail "the message was written over the menu"

# Q ends the wait of a terminal that is too small.
tmx send-keys -t job "clear; '$exe' maps/a.map" Enter
wait_text "Enter letter to toggle or <ENTER> to go."
tmx resize-window -t job -x 50 -y 10
wait_text "The terminal is 50 x 10."
tmx send-keys -t job q
wait_text "Corvale aborted."
tmx send-keys -t job 'echo "status=$?"' Enter
wait_text "status=255"
echo "terminal behaviour passed"
