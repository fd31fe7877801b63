# Checks KOBAL.ZIP: its members and their 8.3 names, deflated, BIN/KOBAL.COM
# the built one; its texts as DOS reads them (code page 437, CR LF, no
# control characters, at most 78 columns, 80 for the licence); KOBAL.LSM's
# fields and version; and that the guide quotes every command form of the
# help screen and every notice and message the program prints, as the suite
# left them in WORK. Prints a FAIL line per problem.
#
#   dos_package_check.py KOBAL.ZIP WORK VERSION KOBAL.COM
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
