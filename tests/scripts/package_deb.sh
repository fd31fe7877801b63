#!/usr/bin/env bash
# The Debian package: cpack makes it from the build, the same bytes each
# time, and the same again from a copy of the source built in another
# folder without git; its files and control data are what a user installs
# (Depends on the C library once, Built-Using for the runtime linked in, a
# machine-readable copyright, KOBAL.COM only from a build that makes it);
# installed with dpkg into an empty root of its own the programs and the
# examples run, and removed it leaves nothing behind; lintian finds no
# error, warning or hardening flag missing in it. An install into a prefix
# gets none of the Debian-only files.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_BINARY KOBAL_SOURCE_DIR
build=$KOBAL_BUILD_DIR
for tool in cpack dpkg dpkg-deb dpkg-parsechangelog dpkg-query lintian man readelf; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# Computed from the binary: the C library always. The C++ runtime is linked
# in (except in the sanitizer build): then no package of it is a dependency,
# and Built-Using names the source package of each library linked in.
field Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' || fail "Depends without libc6: $(field Depends)"
[ "$(field Depends | grep -o 'libc6\b' | wc -l)" = 1 ] || fail "Depends names libc6 more than once: $(field Depends)"
# The oldest C library that Depends admits loads the program: it has every
# version the program needs, GLIBC_ABI_DT_RELR (glibc 2.36) included.
needed=$(readelf -V -W "$KOBAL_BINARY" | grep -Eo 'Name: GLIBC_[0-9A-Z_.]+' | sed 's/^Name: GLIBC_//; s/^ABI_DT_RELR$/2.36/' |
    sort -V | tail -1)
admitted=$(field Depends | grep -Eo 'libc6 \(>= [0-9.]+\)' | sed 's/^libc6 (>= //; s/)$//' | sort -V | tail -1)
dpkg --compare-versions "${admitted:-0}" ge "$needed" ||
    fail "Depends admits libc6 $admitted, the program needs glibc $needed: $(field Depends)"
# Depends is written by hand, but for a sanitizer build: then the program
# loads nothing but the C library's own libraries.
if ! grep -q '^KOBAL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    readelf -d "$KOBAL_BINARY" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | grep -Ev '^(libc|libm)\.so\.6$|^ld-linux' &&
        fail "the program loads libraries other than the C library's, which Depends does not name"
fi
if readelf -d "$KOBAL_BINARY" | grep -q 'NEEDED.*libstdc++'; then
    field Depends | grep -q libstdc++6 || fail "a program with a shared C++ library, Depends: $(field Depends)"
else
    field Depends | grep -Eq 'libstdc|libgcc' && fail "the runtime is linked in, yet Depends: $(field Depends)"
    for library in libstdc++.a libgcc.a libgcc_eh.a; do
        owner=$(dpkg-query -S "$(realpath "$(g++ -print-file-name="$library")")" | cut -d: -f1)
        source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$owner")
        field Built-Using | grep -qF "$source" || fail "Built-Using '$(field Built-Using)' lacks $source ($library)"
    done
fi

# The same source gives the same package, whenever it is made; every file
# carries the time of the changelog's top entry.
sleep 1
(cd "$build" && cpack -G DEB -B "$work/again") >"$work/cpack.log" 2>&1 || fail "cpack -G DEB again"
cmp -s "$deb" "$work/again/$(basename "$deb")" || fail "a second cpack made another package"
epoch=$(dpkg-parsechangelog -l "$KOBAL_SOURCE_DIR/packaging/debian/changelog" -S Timestamp)
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
dpkg-deb -c "$deb" | grep -v " $stamp " | grep . && fail "files not dated $stamp, the changelog's"

# And whichever folder builds it: a copy of the source (without the build
# folders and without git) at another depth, built in a folder outside it
# with this build's settings, gives the same bytes. (Not for a sanitizer
# build, whose reports name the source files by their paths.)
copy="$work/other/place/for/the/source"
mkdir -p "$copy"
excludes=(--exclude=./build --exclude=./.git)
case "$build" in "$KOBAL_SOURCE_DIR"/*) excludes+=(--exclude="./${build#"$KOBAL_SOURCE_DIR"/}") ;; esac
tar -C "$KOBAL_SOURCE_DIR" "${excludes[@]}" -cf - . | tar -C "$copy" -xf -
settings=(-DKOBAL_TESTS=OFF)
for setting in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER KOBAL_WERROR KOBAL_DOS KOBAL_SANITIZE KOBAL_HARDENING KOBAL_SOURCE_SITE; do
    value=$(sed -n "s/^$setting:[A-Z]*=//p" "$build/CMakeCache.txt")
    settings+=("-D$setting=$value")
done
if grep -q '^KOBAL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "(a sanitizer build is not compared with one in another folder)"
elif cmake -S "$copy" -B "$work/elsewhere" "${settings[@]}" >"$work/elsewhere.log" 2>&1 &&
    cmake --build "$work/elsewhere" -j4 >>"$work/elsewhere.log" 2>&1 &&
    (cd "$work/elsewhere" && cpack -G DEB -B "$work/elsewhere-out") >>"$work/elsewhere.log" 2>&1; then
    if ! cmp -s "$deb" "$work/elsewhere-out/$(basename "$deb")"; then
        mkdir "$work/here.x" "$work/elsewhere.x"
        dpkg-deb -R "$deb" "$work/here.x"
        dpkg-deb -R "$work/elsewhere-out/$(basename "$deb")" "$work/elsewhere.x"
        fail "built in another folder, another package: $(diff -rq "$work/here.x" "$work/elsewhere.x" | tr '\n' ' ')" \
            "$(readelf -n "$KOBAL_BINARY" "$work/elsewhere/kobal" | grep 'Build ID' | tr '\n' ' ')"
    fi
else
    tail -20 "$work/elsewhere.log"
    fail "the copy of the source in another folder did not build"
fi

# Contents: each file where Debian keeps it, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
want=(./usr/bin/kobal ./usr/share/man/man1/kobal.1.gz ./usr/share/doc/kobal/README.md.gz
    ./usr/share/doc/kobal/copyright ./usr/share/doc/kobal/changelog.gz)
for example in "$KOBAL_SOURCE_DIR"/examples/*; do want+=("./usr/share/doc/kobal/examples/${example##*/}"); done
dos=0
grep -q '^KOBAL_DOS:BOOL=ON$' "$build/CMakeCache.txt" && dos=1
((dos)) && want+=(./usr/share/kobal/KOBAL.COM)
for path in "${want[@]}"; do
    grep -q " $path\$" "$work/contents" || fail "the package lacks $path"
done
# Without KOBAL.COM (a build by clang), nothing claims it.
if ! ((dos)); then
    grep -q 'share/kobal' "$work/contents" && fail "a build without KOBAL.COM packs $(grep share/kobal "$work/contents")"
    grep -q 'KOBAL\.COM is installed' <<<"$description" && fail "the description says KOBAL.COM is installed"
fi
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root"
grep -E ' \./usr/share/(lintian|doc/kobal/(README\.md|LICENSE))$' "$work/contents" &&
    fail "the package holds an override, an uncompressed README or a second licence"

# Install into a fresh root with its own dpkg database (as root), else
# unpack. The fresh database knows no other package, so the dependencies
# (the C library; the sanitizer libraries) are taken as met: the programs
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
# Every example, run as the man page says (its installed path), shows its
# report on standard output and says nothing on standard error.
for example in "$root"/usr/share/doc/kobal/examples/*.toml; do
    name=$(basename "$example")
    KOBAL_MACHINE="$example" "$kobal" >"$work/$name.installed" 2>"$work/$name.err"
    KOBAL_MACHINE="$KOBAL_SOURCE_DIR/examples/$name" "$KOBAL_BINARY" >"$work/$name.built" 2>/dev/null
    grep -aq '^C: ' "$work/$name.installed" || fail "example $name: no report ($(head -c 200 "$work/$name.err"))"
    [ -s "$work/$name.err" ] && fail "example $name: standard error says $(cat "$work/$name.err")"
    cmp -s "$work/$name.installed" "$work/$name.built" || fail "installed example $name: another report"
done
man_example=$(grep -A1 '^\.B KOBAL_MACHINE=' "$KOBAL_SOURCE_DIR/docs/kobal.1" | head -1 | sed 's/^\.B KOBAL_MACHINE=\([^ ]*\) .*/\1/')
case "$man_example" in
/usr/share/doc/kobal/examples/*) [ -f "$root$man_example" ] || fail "the man page's example $man_example is not installed" ;;
*) fail "the man page's example is not an installed path: '$man_example'" ;;
esac
gzip -t "$root/usr/share/man/man1/kobal.1.gz" || fail "man page: not gzip"
# docs/kobal.1 whole; without KOBAL.COM, less the entry of its file alone.
zcat "$root/usr/share/man/man1/kobal.1.gz" >"$work/kobal.1"
if ((dos)); then
    cmp -s "$work/kobal.1" "$KOBAL_SOURCE_DIR/docs/kobal.1" || fail "man page: not docs/kobal.1"
else
    grep -q 'share/kobal' "$work/kobal.1" && fail "man page of a build without KOBAL.COM: $(grep share/kobal "$work/kobal.1")"
    diff "$KOBAL_SOURCE_DIR/docs/kobal.1" "$work/kobal.1" | grep -q '^>' && fail "man page: lines not in docs/kobal.1"
    [ "$(diff "$KOBAL_SOURCE_DIR/docs/kobal.1" "$work/kobal.1" | grep -c '^<')" -le 6 ] ||
        fail "man page: more than KOBAL.COM's entry left out of docs/kobal.1"
fi
# man finds the installed page by its name and formats it without a warning.
MANPAGER=cat MANWIDTH=80 man --warnings -M "$root/usr/share/man" kobal >"$work/man" 2>"$work/man.err" ||
    fail "man kobal: exit code $?"
[ -s "$work/man.err" ] && fail "man kobal: $(head -3 "$work/man.err")"
grep -q -- '--version' "$work/man" || fail "man kobal: no --version in the page"
changelog_version=$(zcat "$root/usr/share/doc/kobal/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog is for $changelog_version, not $version"
# The README as Debian keeps it: compressed, with every picture it shows.
zcat "$root/usr/share/doc/kobal/README.md.gz" | cmp -s - "$KOBAL_SOURCE_DIR/README.md" || fail "README.md.gz is not README.md"
for picture in $(grep -o '!\[[^]]*\]([^)]*)' "$KOBAL_SOURCE_DIR/README.md" | sed 's/.*(\(.*\))/\1/'); do
    [ -f "$root/usr/share/doc/kobal/$picture" ] || fail "the README shows $picture, which the package lacks"
done
# The copyright in Debian's machine-readable form: its Files stanzas name
# files of the source; it names what the program holds besides its own
# code, and gives each licence in full.
copyright="$root/usr/share/doc/kobal/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not machine-readable: $(head -1 "$copyright")"
for holder in 'the KOBAL authors' 'Mark Gillard' 'Free Software Foundation'; do
    grep -q "$holder" "$copyright" || fail "copyright names no $holder"
done
python3 - "$copyright" "$copy" 2>"$work/copyright.err" <<'PYTHON' || fail "copyright: $(cat "$work/copyright.err")"
import os, re, sys
paragraphs = [p for p in re.split(r"\n\s*\n", open(sys.argv[1]).read()) if p.strip()]
files = [os.path.relpath(os.path.join(d, f), sys.argv[2]) for d, _, names in os.walk(sys.argv[2]) for f in names]
problems = []
for p in paragraphs:
    if not p.startswith("Files:"):
        continue
    patterns = re.match(r"Files:(.*(?:\n .*)*)", p).group(1).split()
    for pattern in patterns:
        rule = re.compile(re.escape(pattern).replace(r"\*", ".*").replace(r"\?", ".") + "$")
        if not any(rule.match(f) for f in files):
            problems.append(f"Files: {pattern} names no file of the source")
used = {m.group(1).strip() for p in paragraphs if p.startswith("Files:")
        for m in [re.search(r"^License: *(.*)$", p, re.M)] if m}
texts = {p.split("\n")[0][len("License:"):].strip() for p in paragraphs if p.startswith("License:")}
for licence in sorted(used | {"Expat", "GPL-3+ with GCC-exception-3.1"}):
    if licence not in texts:
        problems.append(f"the licence {licence} without its text")
sys.exit("; ".join(problems) if problems else None)
PYTHON
if ((dos)); then
    cmp -s "$root/usr/share/kobal/KOBAL.COM" "$build/dos/KOBAL.COM" || fail "KOBAL.COM differs from the build's"
fi
if ((installed)); then
    dpkg --root="$root" --log=/dev/null -r kobal >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
    left=$(find "$root/usr" ! -type d 2>/dev/null)
    [ -z "$left" ] || fail "dpkg -r left $left"
fi

# lintian: an error, a warning or a hardening flag missing fails.
lintian -I --fail-on none "$deb" >"$work/lintian" 2>&1
grep -v '^running with root privileges' "$work/lintian"
grep -q '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"
# (The C library's checked functions need the optimiser: a Debug build has
# the other flags alone.)
if grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$build/CMakeCache.txt"; then
    grep ' hardening-' "$work/lintian" | grep -v hardening-no-fortify-functions | grep -q . &&
        fail "lintian: hardening flags missing"
else
    grep -q ' hardening-' "$work/lintian" && fail "lintian: hardening flags missing"
fi

# An install into a prefix: the program's files, the README and the licence
# as they are, nothing that only Debian keeps.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
(cd "$work/prefix" && find . -type f | sort) >"$work/prefix.files"
for path in ./bin/kobal ./share/man/man1/kobal.1.gz ./share/doc/kobal/README.md ./share/doc/kobal/LICENSE; do
    grep -qx "$path" "$work/prefix.files" || fail "cmake --install lacks $path"
done
grep -E 'lintian|copyright|changelog|README\.md\.gz' "$work/prefix.files" && fail "cmake --install put Debian's files in a prefix"

[ "$failures" = 0 ] && echo "PASS: package_deb"
exit $((failures > 0))
