#!/usr/bin/env python3
"""Writes the packs of this folder, as the common zip writers lay them out, for the tests
that read archived files in pieces (tests/foundation/FileTestSupport.h, WrittenPacks):

- zipfile-stream.zip: Python's zipfile module writing to a stream it can not seek in, so
  that every entry has a data descriptor; a deflated, a stored and an empty entry, and a
  deflated one with zip64 fields.
- infozip-stream.zip: Info-ZIP writing to a pipe (data descriptors, its time and owner extra
  fields); a deflated, a stored and an empty entry.
- infozip-stdin.zip: Info-ZIP zipping its standard input (a zip64 entry named "-").

Each entry holds numbered lines (Lines below, as the tests make them). Run in this folder
with zip installed; the packs are committed, so the tests need neither."""
import io
import os
import subprocess
import tempfile
import zipfile


def Lines(length, writer):
    text = ""
    row = 0
    while len(text) < length:
        text += "row %d of a pack written by %s\n" % (row, writer)
        row += 1
    return text[:length].encode()


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.data += data
        return len(data)

    def seekable(self):
        return False


def main():
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w") as pack:
        pack.writestr(zipfile.ZipInfo("Data/deflated.txt"), Lines(30000, "zipfile"),
                      compress_type=zipfile.ZIP_DEFLATED)
        pack.writestr(zipfile.ZipInfo("Data/stored.txt"), Lines(9000, "zipfile"),
                      compress_type=zipfile.ZIP_STORED)
        pack.writestr(zipfile.ZipInfo("Data/empty.txt"), b"", compress_type=zipfile.ZIP_DEFLATED)
        info = zipfile.ZipInfo("Data/zip64.txt")
        info.compress_type = zipfile.ZIP_DEFLATED
        with pack.open(info, "w", force_zip64=True) as entry:
            entry.write(Lines(30000, "zipfile"))
    with open("zipfile-stream.zip", "wb") as out:
        out.write(stream.data)

    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "Data"))
        for name, content in (("deflated.txt", Lines(30000, "Info-ZIP")),
                              ("stored.bin", Lines(9000, "Info-ZIP")), ("empty.txt", b"")):
            with open(os.path.join(folder, "Data", name), "wb") as out:
                out.write(content)
        piped = subprocess.run(["zip", "-q", "-n", ".bin", "-", "Data/deflated.txt",
                                "Data/stored.bin", "Data/empty.txt"],
                               cwd=folder, stdout=subprocess.PIPE, check=True)
    with open("infozip-stream.zip", "wb") as out:
        out.write(piped.stdout)
    piped = subprocess.run(["zip", "-q", "-", "-"], input=Lines(30000, "Info-ZIP"),
                           stdout=subprocess.PIPE, check=True)
    with open("infozip-stdin.zip", "wb") as out:
        out.write(piped.stdout)


if __name__ == "__main__":
    main()
