#!/usr/bin/env python3
"""Makes the FreeDOS package KOBAL.ZIP.

    make_zip.py OUT DATE KOBAL.COM GUIDE LICENSE LSM

The texts (UTF-8, lines ended by LF) become DOS text files: code page 437,
every line ended by CR LF; a character code page 437 lacks, a control
character (a tab or CR included) or a line too long stops the build with
the file and line. Every member has an upper-case 8.3 name, the date DATE
(YYYY-MM-DD) and deflate compression; no Unix extra fields, so the same
inputs give the same bytes and DOS unzip programs read it plainly.
"""
import os
import re
import sys
import zipfile


def dos_text(path, columns):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    out = bytearray()
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        bad = [c for c in line if ord(c) < 32 or ord(c) == 127]
        if bad:
            sys.exit(f"{where}: control character {bad[0]!r}")
        if len(line) > columns:
            sys.exit(f"{where}: {len(line)} columns, more than {columns}")
        try:
            out += line.encode("cp437") + b"\r\n"
        except UnicodeEncodeError as error:
            sys.exit(f"{where}: {line[error.start]!r} is not in code page 437")
    return bytes(out)


SHORT_NAME = re.compile(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$")


def main():
    out, date, com, guide, licence, lsm = sys.argv[1:]
    year, month, day = (int(part) for part in date.split("-"))
    with open(com, "rb") as program:
        members = [
            ("APPINFO/KOBAL.LSM", dos_text(lsm, 78)),
            ("BIN/KOBAL.COM", program.read()),
            ("DOC/KOBAL/KOBAL.TXT", dos_text(guide, 78)),
            ("DOC/KOBAL/LICENSE.TXT", dos_text(licence, 80)),
        ]
    folders = ["APPINFO/", "BIN/", "DOC/", "DOC/KOBAL/"]
    for name in folders + [name for name, _ in members]:
        assert all(SHORT_NAME.match(part) for part in name.rstrip("/").split("/")), name

    def entry(name, attributes, compression):
        info = zipfile.ZipInfo(name, date_time=(year, month, day, 0, 0, 0))
        info.create_system = 0  # made on DOS: the attributes are DOS's
        info.external_attr = attributes
        info.compress_type = compression
        return info

    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in folders:
            archive.writestr(entry(name, 0x10, zipfile.ZIP_STORED), b"")  # directory
        for name, data in members:
            # The archive bit, as DOS sets it on a new file.
            archive.writestr(entry(name, 0x20, zipfile.ZIP_DEFLATED), data, compresslevel=9)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
