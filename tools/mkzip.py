#!/usr/bin/python3
"""Packs a folder into a ZIP file that is the same bytes on every run.

usage: mkzip.py SRC_DIR OUT [--prefix PREFIX] [--stored]

Entries are PREFIX + the path relative to SRC_DIR with '/' separators, in
byte order of their names, files only. Every entry gets the time
2020-01-01 00:00:00, Unix attributes 0644 and deflate level 9 (no
compression with --stored).
"""
import argparse
import pathlib
import zipfile

FIXED_TIME = (2020, 1, 1, 0, 0, 0)


def write_zip(out, entries, stored=False):
    """Writes (name, bytes, executable) entries to out, in the order given,
    each with the fixed time and Unix attributes (0755 or 0644)."""
    method = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, executable in entries:
            entry = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            entry.create_system = 3  # Unix, wherever it is made
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            archive.writestr(entry, data, compress_type=method, compresslevel=9)


def make_zip(src, out, prefix="", stored=False):
    """Writes the archive of the folder src to out."""
    src, out = pathlib.Path(src), pathlib.Path(out)
    if not src.is_dir():
        raise SystemExit(f"mkzip: not a folder: {src}")
    files = sorted(((prefix + path.relative_to(src).as_posix(), path) for path in src.rglob("*") if path.is_file()),
                   key=lambda entry: entry[0].encode("utf-8"))
    out.parent.mkdir(parents=True, exist_ok=True)
    write_zip(out, ((name, path.read_bytes(), False) for name, path in files), stored)


def main():
    parser = argparse.ArgumentParser(description="reproducible ZIP writer")
    parser.add_argument("src")
    parser.add_argument("out")
    parser.add_argument("--prefix", default="")
    parser.add_argument("--stored", action="store_true", help="no compression")
    arguments = parser.parse_args()
    make_zip(arguments.src, arguments.out, arguments.prefix, arguments.stored)


if __name__ == "__main__":
    main()
