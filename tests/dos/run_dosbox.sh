#!/usr/bin/env bash
# Runs DOS commands in a headless DOSBox and returns when it has ended.
#
#   run_dosbox.sh [-M MACHINE] [-m MOUNT_COMMAND]... FOLDER COMMAND...
#
# FOLDER becomes drive C: (the current drive); each -m adds a DOS command run
# before that, such as "mount d /some/dir -label DATA". MACHINE is DOSBox's
# machine type (default svga_s3; cga and hercules give the older adapters).
# The COMMANDs run in order after a cleared screen; results are the files
# they write into FOLDER. DOSBox itself always exits 0, so the exit code
# only says whether DOSBox could be run at all (124: it did not end within
# 30 seconds).
set -euo pipefail

machine=svga_s3
mounts=()
while [ $# -gt 1 ]; do
  case "$1" in
    -M) machine="$2" ;;
    -m) mounts+=("$2") ;;
    *) break ;;
  esac
  shift 2
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [-M MACHINE] [-m MOUNT_COMMAND]... FOLDER COMMAND..." >&2
  exit 2
fi
folder="$(cd "$1" && pwd)"
shift

conf="$(mktemp --suffix=.conf)"
trap 'rm -f "$conf"' EXIT
{
  printf '%s\n' \
    '[sdl]' 'fullscreen=false' \
    '[dosbox]' "machine=$machine" 'memsize=16' \
    '[cpu]' 'core=auto' 'cycles=max' \
    '[mixer]' 'nosound=true' \
    '[speaker]' 'pcspeaker=false' 'tandy=off' 'disney=false' \
    '[sblaster]' 'sbtype=none' \
    '[gus]' 'gus=false' \
    '[midi]' 'mpu401=none' \
    '[autoexec]' '@echo off'
  echo "mount c \"$folder\""
  for mount in ${mounts[@]+"${mounts[@]}"}; do echo "$mount"; done
  echo "c:"
  echo "cls"
  for command in "$@"; do echo "$command"; done
  echo "exit"
} > "$conf"

# DOSBox wants a home for its own settings file; keep it out of the user's.
home="$(mktemp -d)"
trap 'rm -f "$conf"; rm -rf "$home"' EXIT
HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 30 dosbox -conf "$conf" -noconsole >/dev/null 2>&1
