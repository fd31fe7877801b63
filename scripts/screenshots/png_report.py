# Copies DOSBox's screenshot with the SHA-256 of the report KOBAL.COM wrote
# in the same session, as a tEXt chunk before the PNG's end.
#
#   png_report.py SCREENSHOT.png REPORT OUT.png
import hashlib, struct, sys, zlib
png_path, report_path, out_path = sys.argv[1:4]
data = open(png_path, "rb").read()
report = hashlib.sha256(open(report_path, "rb").read()).hexdigest()
text = b"KOBAL report SHA-256\0" + report.encode()
chunk = struct.pack(">I", len(text)) + b"tEXt" + text + struct.pack(">I", zlib.crc32(b"tEXt" + text))
end = data.rindex(b"IEND") - 4
open(out_path, "wb").write(data[:end] + chunk + data[end:])
