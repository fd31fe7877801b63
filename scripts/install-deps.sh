#!/usr/bin/env bash
# Installs what KOBAL needs from Debian's archive: "build" for building and
# running it and making its packages (python3 writes KOBAL.ZIP; cpack reads
# a sanitizer build's dependencies with file and dpkg-shlibdeps), "test" for
# every test as well (DOSBox, tmux, clang's fuzzer). Its progress goes to
# standard error.
set -euo pipefail
want=(cmake g++ make libtomlplusplus-dev python3 file dpkg-dev)
if [ "${1:-build}" = test ]; then
  want+=(libgtest-dev libgmock-dev dosbox tmux clang libclang-rt-14-dev util-linux procps strace e2fsprogs clang-format lintian man-db)
fi
missing=()
for package in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
