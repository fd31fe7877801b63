#!/usr/bin/env bash
# Fails when a C++ file of the source tree differs from what clang-format
# makes of it (.clang-format); `clang-format -i FILE` mends it. It reads the
# folders, not git's index, so that it runs on an unpacked source tarball too.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests fuzz scripts -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run -Werror
