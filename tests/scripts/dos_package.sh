#!/usr/bin/env bash
# The FreeDOS package KOBAL.ZIP: its layout (APPINFO, BIN, DOC; 8.3 names;
# deflate), its texts as DOS reads them (code page 437, CR LF, at most 78
# columns), the metadata and a guide that quotes what the program prints;
# then, unpacked as drive C: under DOSBox, BIN\KOBAL.COM from it against the
# native program on a machine that answers as DOSBox does.
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed (it makes KOBAL.ZIP)"; exit 77; }
zip="$build/KOBAL.ZIP"
[ -f "$zip" ] || { echo "FAIL: $zip was not built"; exit 1; }

echo "$dosbox_machine" >"$work/dosbox.toml"
# The texts the guide explains, as the program prints them.
KOBAL_MACHINE="$work/dosbox.toml" "$native" /? >"$work/help.native"
# The guide's notices are those of a machine whose last drive is E:.
KOBAL_MACHINE="$KOBAL_SOURCE_DIR/examples/dos622.toml" "$native" a c- 1-z c-xd q >"$work/notices.native"
KOBAL_MACHINE="$KOBAL_SOURCE_DIR/examples/dos622-stacker.toml" "$native" c >"$work/stacker.native"
KOBAL_MACHINE="$KOBAL_SOURCE_DIR/examples/dos622.toml" "$native" q >"$work/none.native"
sed -n 's/^ *\.ascii "\(.*\)\\r\\n\$"$/\1/p' "$KOBAL_SOURCE_DIR/src/platform/dos/startup.S" >"$work/startup.messages"
# The console's message for a report that DOS did not write whole.
sed -n 's/^ *static const uint8_t kMessage\[\] = "\(.*\)\\r\\n";$/\1/p' \
    "$KOBAL_SOURCE_DIR/src/console/console.cpp" >>"$work/startup.messages"
version=$("$native" --version | head -1)

python3 "$KOBAL_SOURCE_DIR/tests/tools/dos_package_check.py" "$zip" "$work" "${version#kobal }" \
    "$build/dos/KOBAL.COM" || fail "KOBAL.ZIP"

# Unpacked as drive C:, the program run from BIN.
package="$work/package"
mkdir -p "$package"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$package"
"$run_dosbox" "$package" 'BIN\KOBAL.COM /? > HELP.TXT' 'BIN\KOBAL.COM c z /k > REPORT.TXT'
same_file "BIN\\KOBAL.COM /?" "$work/help.native" "$package/HELP.TXT"
# DOSBox's answers for its drive C: (a mounted folder) and Z:.
cat >"$work/drives.toml" <<TOML
$dosbox_machine
[drives.C]
sectors_per_cluster = 127
free_clusters = 4031
bytes_per_sector = 512
total_clusters = 16383
[drives.C.label]
name = "C_DRIVE"
attribute = 0x08
[drives.Z]
sectors_per_cluster = 127
free_clusters = 0
bytes_per_sector = 512
total_clusters = 16513
[drives.Z.label]
name = "DOSBOX"
attribute = 0x08
TOML
KOBAL_MACHINE="$work/drives.toml" "$native" c z /k >"$work/report.native"
same_file "BIN\\KOBAL.COM c z /k" "$work/report.native" "$package/REPORT.TXT"

finish
