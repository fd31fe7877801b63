#!/usr/bin/env bash
# Draws the pictures that the README shows.
#
# The real terminal: kobal runs in a tmux pane of 80 x 25, on this machine's
# own drives (host.svg: the report, then kobal --drives) and on the described machine with a compression
# driver (examples/dos622-stacker.toml); the pane is captured with its
# colours, and every cell becomes a character of a monospace grid in an SVG
# file, in the colours of the PC's text mode. host.svg shows the drives of
# the machine it was drawn on, so it carries the fingerprint of this script
# and of scripts/screenshots/pane_svg.py, which draws the SVG, instead of
# figures anyone could draw again. scripts/screenshots/png_report.py marks
# dosbox.png with its report.
#
# KOBAL.COM under DOSBox (dosbox.png): DOSBox's own screenshot (Ctrl+F5) of
# its window on a virtual X server (Xvfb; the key sent by xdotool). The
# picture carries the SHA-256 of the report that KOBAL.COM writes, redirected,
# in the same DOSBox session; without those tools it is left as it is.
#
#   scripts/screenshots.sh [--terminal] [FOLDER]     (default: docs/)
#                                       --terminal: the tmux pictures alone
#   scripts/screenshots.sh --dosbox-report FILE
#                                       that redirected report alone (headless)
#   scripts/screenshots.sh --fingerprint
#                                       the fingerprint host.svg carries
#
# KOBAL_BINARY names the program (default build/kobal), KOBAL.COM is the one
# in dos/ beside it. Run it again after a change to the report;
# tests/scripts/docs_pictures.sh fails while the committed pictures differ
# from what it draws.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
binary="$(realpath "${KOBAL_BINARY:-$source_dir/build/kobal}")"
dos_program="$(dirname "$binary")/dos/KOBAL.COM"
here="$source_dir/scripts/screenshots"
# The fingerprint of the code that draws the terminal's pictures.
script_print="$(cat "$source_dir/scripts/screenshots.sh" "$here/pane_svg.py" | sha256sum | cut -d' ' -f1)"

work="$(mktemp -d)"
socket="$work/tmux.socket"
x_server=""
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; [ -z "$x_server" ] || kill "$x_server"; rm -rf "$work"' EXIT

# dosbox_session FOLDER COMMAND...: DOSBox's settings for KOBAL.COM on a
# drive C: of fixed size (so that its figures are the same everywhere), the
# COMMANDs run after a cleared screen.
dosbox_session() {
  local folder=$1
  shift
  mkdir -p "$folder/c" "$folder/home" "$folder/captures"
  cp "$dos_program" "$folder/c/KOBAL.COM"
  {
    printf '%s\n' '[sdl]' 'fullscreen=false' 'output=surface' '[dosbox]' 'machine=svga_s3' 'memsize=16' \
      "captures=$folder/captures" '[render]' 'frameskip=0' 'aspect=false' 'scaler=none' \
      '[cpu]' 'core=auto' 'cycles=max' '[mixer]' 'nosound=true' '[speaker]' 'pcspeaker=false' \
      '[sblaster]' 'sbtype=none' '[midi]' 'mpu401=none' '[autoexec]' '@echo off' \
      "mount c \"$folder/c\" -freesize 250" 'c:' 'cls'
    printf '%s\n' "$@"
  } >"$folder/dosbox.conf"
}
run_dosbox() {  # FOLDER [ENVIRONMENT...]
  local folder=$1
  shift
  env HOME="$folder/home" SDL_AUDIODRIVER=dummy "$@" \
    timeout 60 dosbox -conf "$folder/dosbox.conf" -noconsole >/dev/null 2>&1
}

if [ "${1:-}" = --fingerprint ]; then
  echo "$script_print"
  exit 0
fi
if [ "${1:-}" = --dosbox-report ]; then
  [ $# = 2 ] || { echo "usage: $0 --dosbox-report FILE" >&2; exit 2; }
  [ -f "$dos_program" ] || { echo "$0: no program at $dos_program (build it first)" >&2; exit 1; }
  command -v dosbox >/dev/null || { echo "$0: dosbox is not installed" >&2; exit 1; }
  dosbox_session "$work/dosbox" 'kobal > REPORT.TXT' 'exit'
  run_dosbox "$work/dosbox" SDL_VIDEODRIVER=dummy
  cp "$work/dosbox/c/REPORT.TXT" "$2"
  exit 0
fi

terminal_only=""
[ "${1:-}" = --terminal ] && terminal_only=1 && shift
out="${1:-$source_dir/docs}"
for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "$0: no program at $binary (build it first)" >&2; exit 1; }
mkdir -p "$out" "$work/config"
out="$(cd "$out" && pwd)"

# shot NAME ARGUMENTS [MACHINE [THEN]]: the pane after "$ kobal ARGUMENTS"
# (and then "$ kobal THEN", where THEN is given) has run on the described
# MACHINE (else, empty, this machine's drives) and the shell's prompt is
# back.
shot() {
  local name=$1 arguments=$2 machine=${3:+KOBAL_MACHINE=$3} run
  {
    for run in "$arguments" ${4:+"$4"}; do
      cat <<EOF
printf '\$ kobal%s\n' "${run:+ $run}"
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color XDG_CONFIG_HOME="$work/config" \
  $machine "$binary" $run
EOF
    done
    cat <<EOF
printf '\$ '
touch "$work/$name.done"
exec sleep 60
EOF
  } >"$work/$name.sh"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "bash --norc --noprofile $work/$name.sh"
  for _ in $(seq 100); do [ -e "$work/$name.done" ] && break; sleep 0.05; done
  [ -e "$work/$name.done" ] || { echo "$0: $name: the run did not end" >&2; exit 1; }
  sleep 0.1
  tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
  tmux -S "$socket" display -p -t "$name" '#{cursor_x} #{cursor_y}' >"$work/$name.cursor"
  tmux -S "$socket" kill-session -t "$name"
  local print=""
  [ -n "$machine" ] || print="$script_print"
  python3 "$here/pane_svg.py" "$work/$name.capture" "$(cat "$work/$name.cursor")" "$out/$name.svg" "$print"
  echo "$out/$name.svg"
}

stacker="$source_dir/examples/dos622-stacker.toml"
shot host "" "" --drives
shot report "" "$stacker"
shot report-kilobytes "/k" "$stacker"
shot help "/?" "$stacker"

[ -z "$terminal_only" ] || exit 0

# KOBAL.COM under DOSBox: first its redirected report, then the report on
# its screen, which stays until DOSBox's own screenshot of it is taken.
missing=""
for tool in dosbox Xvfb xdotool; do command -v "$tool" >/dev/null || missing+=" $tool"; done
[ -f "$dos_program" ] || missing+=" $dos_program"
if [ -n "$missing" ]; then
  echo "$0: dosbox.png is left as it is: it needs$missing" >&2
  exit 0
fi
dosbox_session "$work/dosbox" 'kobal > REPORT.TXT' 'cls' 'kobal' 'pause > nul'
# The X server takes a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
x_server=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$0: Xvfb did not start" >&2; exit 1; }
display=":$(cat "$work/display")"
run_dosbox "$work/dosbox" DISPLAY="$display" &
dosbox_run=$!
window=""
for _ in $(seq 100); do
  [ -s "$work/dosbox/c/REPORT.TXT" ] &&
    window=$(DISPLAY="$display" xdotool search --class dosbox 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "$0: DOSBox did not show its window" >&2; exit 1; }
sleep 1  # the second run has drawn the report
DISPLAY="$display" xdotool windowfocus "$window" key --clearmodifiers ctrl+F5
for _ in $(seq 50); do
  compgen -G "$work/dosbox/captures/*.png" >/dev/null && break
  sleep 0.1
done
kill "$dosbox_run" 2>/dev/null || true
captured=("$work"/dosbox/captures/*.png)
[ -f "${captured[0]}" ] || { echo "$0: DOSBox took no screenshot" >&2; exit 1; }
python3 "$here/png_report.py" "${captured[0]}" "$work/dosbox/c/REPORT.TXT" "$out/dosbox.png"
echo "$out/dosbox.png"
