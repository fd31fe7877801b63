#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them for a given time.
#   scripts/fuzz.sh NAME [SECONDS [LIBFUZZER_OPTION...]]
#   e.g. scripts/fuzz.sh field_format 60, scripts/fuzz.sh whole_run 20 -seed=1
# NAME is a fuzz/NAME_fuzz.cpp. A run starts from the committed corpus
# fuzz/corpus/NAME (and fuzz/NAME.dict, when there is one); what it finds
# grows in build/fuzz/corpus/NAME; inputs that fail land in
# build/fuzz/artifacts/NAME/. Exits non-zero when the fuzzer finds a fault.
#
# Before a release, fuzz every target for at least 10 minutes (600 seconds),
# then fold what was found into the committed corpus, kept to a covering set:
#   scripts/fuzz.sh NAME 600
#   build/fuzz/fuzz/NAME_fuzz -set_cover_merge=1 NEW fuzz/corpus/NAME build/fuzz/corpus/NAME
# and NEW replaces fuzz/corpus/NAME. The description target runs for an hour
# (scripts/fuzz.sh description 3600), with toml++'s assertions on as this
# build keeps them: an hour without a finding is the check that no text
# gets past the TOML scan to one of the parser's assumptions.
#
# The last campaign, 2026-12-25, one process each, every target on the
# tree it reached then (the later runs on the tree with every change in):
#   description     1 hour       23.9 M descriptions (the final scan)
#                   10 minutes    1.09 M written from values
#                   30 minutes    2.66 M on the later tree
#   host_label      10 + 40 min  15.9 M + 92.5 M labels
#   command_line    10 + 40 min   1.07 M + 8.03 M command lines
#   mount_table     10 + 40 min   2.37 M + 7.72 M mount tables
#   terminal_input  1 hour       43.9 M inputs
#   drive_list      1 hour        2.42 M command tails
#   field_format    1 hour + 40 min  6.88 M + 9.28 M (the later run after the
#                                    arithmetic's byte-wise steps)
#   whole_run       1 hour + 40 min  0.93 M + 0.97 M runs
#   simulated_pc    1 hour + 15 min  0.50 M + 0.14 M programs (the later run
#                                    after the memory's run copies)
#   statmount_record  15 minutes  410 M records (the kernel mount list's
#                                    decoder, a small one: 52 edges)
#   drive_plan      2 x 11 min   0.64 M mount tables (added 2027-01-04, two
#                                jobs, on its final tree; 2 x 11 min and
#                                0.30 M before that on the tree whose point
#                                sets walked each point twice)
# After toml++ was switched to from_chars for its floats, on that tree:
#   description     40 minutes    2.55 M descriptions
#   whole_run       20 minutes    0.37 M runs
# 2027-01-04, every target 10 minutes on the tree with the rooms, the
# text output, the options and the live drives side by side (11 at once):
# command_line 3.33 M, description 1.24 M, drive_list 0.96 M, drive_plan
# 0.13 M, field_format 2.46 M, host_label 19.7 M, mount_table 2.27 M,
# simulated_pc 0.11 M, statmount_record 326 M, terminal_input 9.13 M,
# whole_run 0.25 M; the covering inputs of the targets whose code changed
# joined their corpora.
# No finding in any. host_label's first seconds, before the campaign, found
# overlong UTF-8 forms packed as the letters they spell; the packer was
# mended.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 NAME [SECONDS [LIBFUZZER_OPTION...]]" >&2
    exit 2
fi
name=${1%_fuzz}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ ! -f fuzz/${name}_fuzz.cpp ]]; then
    echo "no fuzz target fuzz/${name}_fuzz.cpp; there are:" >&2
    for source in fuzz/*_fuzz.cpp; do
        target=$(basename "$source" .cpp)
        echo "  ${target%_fuzz}" >&2
    done
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${name}_fuzz" -j "$(nproc)"

build=build/fuzz
corpus=$build/corpus/$name
artifacts=$build/artifacts/$name
mkdir -p "$corpus" "$artifacts"
options=()
[[ -f fuzz/$name.dict ]] && options+=(-dict="fuzz/$name.dict")
exec "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$@" "$corpus" "fuzz/corpus/$name"
