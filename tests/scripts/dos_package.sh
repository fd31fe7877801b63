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

python3 - "$zip" "$work" "${version#kobal }" "$build/dos/KOBAL.COM" <<'PYTHON' || fail "KOBAL.ZIP"
import re, sys, zipfile
zip_path, work, version, com = sys.argv[1:]
problems = []
archive = zipfile.ZipFile(zip_path)
files = {i.filename: i for i in archive.infolist() if not i.is_dir()}
want = {"APPINFO/KOBAL.LSM", "BIN/KOBAL.COM", "DOC/KOBAL/KOBAL.TXT", "DOC/KOBAL/LICENSE.TXT"}
if set(files) != want:
    problems.append(f"members {sorted(files)}")
for info in archive.infolist():
    for part in info.filename.rstrip("/").split("/"):
        if not re.fullmatch(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?", part):
            problems.append(f"{info.filename}: {part} is no 8.3 name")
    if not info.is_dir() and info.compress_type != zipfile.ZIP_DEFLATED:
        problems.append(f"{info.filename}: not deflated")
if archive.testzip() is not None:
    problems.append("a member fails its CRC")
if files.get("BIN/KOBAL.COM") and archive.read("BIN/KOBAL.COM") != open(com, "rb").read():
    problems.append("BIN/KOBAL.COM is not the built KOBAL.COM")

def dos_lines(name, columns):
    data = archive.read(name) if name in files else b""
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
        problems.append(f"{name}: lines not all ended by CR LF")
    lines = data.decode("cp437").split("\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        if len(line) > columns:
            problems.append(f"{name}:{number}: {len(line)} columns")
        if any(ord(c) < 32 or ord(c) == 127 for c in line):
            problems.append(f"{name}:{number}: a control character")
    return lines

lsm = dos_lines("APPINFO/KOBAL.LSM", 78)
if lsm[:1] != ["Begin3"] or lsm[-1:] != ["End"]:
    problems.append("KOBAL.LSM: not Begin3 ... End")
fields = dict(re.match(r"([A-Za-z-]+):\s*(.*)", l).groups() for l in lsm if re.match(r"[A-Za-z-]+:", l))
for key in ("Title", "Version", "Entered-date", "Description", "Keywords", "Author",
            "Maintained-by", "Primary-site", "Original-site", "Copying-policy"):
    if not fields.get(key):
        problems.append(f"KOBAL.LSM: no {key}")
if fields.get("Version") != version:
    problems.append(f"KOBAL.LSM: version {fields.get('Version')}, the program is {version}")
if not re.fullmatch(r"\d{4}-\d\d-\d\d", fields.get("Entered-date", "")):
    problems.append(f"KOBAL.LSM: entered date {fields.get('Entered-date')}")

guide = "\n".join(dos_lines("DOC/KOBAL/KOBAL.TXT", 78))
dos_lines("DOC/KOBAL/LICENSE.TXT", 80)
def printed(name):
    return open(f"{work}/{name}", encoding="cp437", newline="").read().split("\r\n")
quotes = []
# Every command form of the help screen.
quotes += [l[5:29].strip() for l in printed("help.native") if l.startswith("     KOBAL")]
# Every notice and message, as printed (trailing blanks aside).
for line in printed("notices.native") + printed("stacker.native") + printed("none.native"):
    line = line.rstrip()
    if "Invalid Format" in line or "Not Ready" in line or "running" in line or "Responding" in line:
        quotes.append(line[2:] if "Not Ready" in line else line)
quotes += ["###$$$", "* No Label *"]
quotes += open(f"{work}/startup.messages").read().splitlines()
for quote in quotes:
    if quote.lower() not in guide.lower():
        problems.append(f"KOBAL.TXT does not quote {quote!r}")
for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
PYTHON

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
