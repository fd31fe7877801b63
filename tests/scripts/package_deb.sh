#!/usr/bin/env bash
# The Debian package: cpack makes it from the build; its files and control
# data are what a user installs; installed into a fresh root the programs
# run, and removed it leaves nothing behind; lintian finds no error in it.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_BINARY KOBAL_SOURCE_DIR
build=$KOBAL_BUILD_DIR
for tool in cpack dpkg dpkg-deb dpkg-parsechangelog lintian man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unset KOBAL KOBAL_MACHINE
export XDG_CONFIG_HOME="$work/config"

# The package directory holds cpack's staging folder too, so runs side by
# side do not meet.
(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
debs=("$work"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
version=$("$KOBAL_BINARY" --version | head -1)
version=${version#kobal }
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kobal_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kobal ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the program says $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description without an extended part: $description"
# Computed from the binary: none for the static program, the C library at
# least for a dynamic one (the sanitizer build).
if readelf -l "$KOBAL_BINARY" | grep -q 'Requesting program interpreter'; then
    field Depends | grep -q libc6 || fail "a dynamic program without libc6 in Depends: $(field Depends)"
else
    [ -z "$(field Depends)" ] || fail "a static program with Depends: $(field Depends)"
fi

# Contents: each file where Debian keeps it, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
want=(./usr/bin/kobal ./usr/share/man/man1/kobal.1.gz ./usr/share/doc/kobal/README.md
    ./usr/share/doc/kobal/copyright ./usr/share/doc/kobal/changelog.gz
    ./usr/share/doc/kobal/examples/dos622.toml ./usr/share/doc/kobal/examples/dos622-stacker.toml)
dos=0
grep -q '^KOBAL_DOS:BOOL=ON$' "$build/CMakeCache.txt" && dos=1
((dos)) && want+=(./usr/share/kobal/KOBAL.COM)
for path in "${want[@]}"; do
    grep -q " $path\$" "$work/contents" || fail "the package lacks $path"
done
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root"

# Install into a fresh root with its own dpkg database (as root), else
# unpack. The fresh database knows no other package, so the dependencies of
# a dynamic build (the sanitizer libraries) are taken as met: the programs
# run on the host's libraries.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
installed=0
if [ "$(id -u)" = 0 ]; then
    dpkg --root="$root" --log=/dev/null --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 &&
        installed=1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
else
    dpkg-deb -x "$deb" "$root"
fi
kobal="$root/usr/bin/kobal"
"$kobal" --version >"$work/version" 2>&1 || fail "installed kobal --version: exit code $?"
"$KOBAL_BINARY" --version | cmp -s - "$work/version" || fail "installed kobal --version: $(cat "$work/version")"
"$kobal" c >"$work/host" 2>&1 || fail "installed kobal c: exit code $?"
grep -aq '^C:' "$work/host" || fail "installed kobal c: no row for C: in $(cat -v "$work/host")"
for example in dos622 dos622-stacker; do
    KOBAL_MACHINE="$root/usr/share/doc/kobal/examples/$example.toml" "$kobal" c >"$work/$example.installed"
    KOBAL_MACHINE="$KOBAL_SOURCE_DIR/examples/$example.toml" "$KOBAL_BINARY" c >"$work/$example.built"
    cmp -s "$work/$example.installed" "$work/$example.built" || fail "installed $example example: another report"
done
gzip -t "$root/usr/share/man/man1/kobal.1.gz" || fail "man page: not gzip"
zcat "$root/usr/share/man/man1/kobal.1.gz" | cmp -s - "$KOBAL_SOURCE_DIR/docs/kobal.1" || fail "man page: not docs/kobal.1"
# man finds the installed page by its name and formats it without a warning.
MANPAGER=cat MANWIDTH=80 man --warnings -M "$root/usr/share/man" kobal >"$work/man" 2>"$work/man.err" ||
    fail "man kobal: exit code $?"
[ -s "$work/man.err" ] && fail "man kobal: $(head -3 "$work/man.err")"
grep -q -- '--version' "$work/man" || fail "man kobal: no --version in the page"
changelog_version=$(zcat "$root/usr/share/doc/kobal/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog is for $changelog_version, not $version"
cmp -s "$root/usr/share/doc/kobal/copyright" "$KOBAL_SOURCE_DIR/LICENSE" || fail "copyright is not LICENSE"
if ((dos)); then
    cmp -s "$root/usr/share/kobal/KOBAL.COM" "$build/dos/KOBAL.COM" || fail "KOBAL.COM differs from the build's"
fi
if ((installed)); then
    dpkg --root="$root" --log=/dev/null -r kobal >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
    left=$(find "$root/usr" ! -type d 2>/dev/null)
    [ -z "$left" ] || fail "dpkg -r left $left"
fi

# lintian: errors fail; warnings are shown.
lintian --fail-on none "$deb" >"$work/lintian" 2>&1
grep -v '^running with root privileges' "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"

[ "$failures" = 0 ] && echo "PASS: package_deb"
exit $((failures > 0))
