#!/usr/bin/env python3
"""The release archive: the installer, the archiver's license and the notice
of where its source comes from, the player's README and SHA256SUMS over the
other files. The same inputs give the same bytes: entries in a fixed order,
fixed dates, owners and modes.

usage: mkrelease.py make OUT PROGRAM LICENSE NOTICE README
       mkrelease.py check ARCHIVE PROGRAM

OUT ends in .zip (the Windows release) or .tar.gz (the Linux one). Beside
OUT, OUT.sha256 holds the archive's own sum, to publish. `check` unpacks an
archive and checks its file list, every sum in its SHA256SUMS, the published
sum, and that the program in it is PROGRAM byte for byte.
"""
import calendar
import gzip
import hashlib
import io
import pathlib
import sys
import tarfile
import zipfile

from mkzip import FIXED_TIME, write_zip

# The fixed date of every entry, as the tar format holds it, so the
# archive's bytes depend on its contents alone.
FIXED_EPOCH = calendar.timegm(FIXED_TIME)
SUMS = "SHA256SUMS"


def release_files(program, license_text, notice, readme, windows):
    """(name, bytes, executable) in the archive's order, SHA256SUMS last."""
    readme_bytes = pathlib.Path(readme).read_bytes()
    if windows:
        # Notepad of any Windows reads it as UTF-8 with the mark, and
        # shows its lines with CR LF.
        readme_bytes = b"\xef\xbb\xbf" + readme_bytes.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    files = [
        (pathlib.Path(program).name, pathlib.Path(program).read_bytes(), True),
        ("License.txt", pathlib.Path(license_text).read_bytes(), False),
        ("LICENSE-NOTE.md", pathlib.Path(notice).read_bytes(), False),
        ("README.txt", readme_bytes, False),
    ]
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data, _ in files)
    return files + [(SUMS, sums.encode("ascii"), False)]


def write_tar_gz(out, files, folder):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, data, executable in files:
            entry = tarfile.TarInfo(f"{folder}/{name}")
            entry.size, entry.mtime = len(data), FIXED_EPOCH
            entry.mode = 0o755 if executable else 0o644
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = "root"
            archive.addfile(entry, io.BytesIO(data))
    with open(out, "wb") as target:
        with gzip.GzipFile(filename="", mode="wb", fileobj=target, mtime=0, compresslevel=9) as packed:
            packed.write(raw.getvalue())


def make(out, program, license_text, notice, readme):
    out = pathlib.Path(out)
    windows = out.name.endswith(".zip")
    files = release_files(program, license_text, notice, readme, windows)
    temporary = out.with_name(out.name + ".tmp")
    if windows:
        write_zip(temporary, files)
    else:
        # Unpacked, the files stand in a folder named after the archive.
        write_tar_gz(temporary, files, out.name[:-len(".tar.gz")])
    temporary.replace(out)
    digest = hashlib.sha256(out.read_bytes()).hexdigest()
    out.with_name(out.name + ".sha256").write_text(f"{digest}  {out.name}\n")
    print(f"{out.name}: {digest}")


def unpacked(archive):
    """{name: (bytes, executable)} of an archive's files."""
    archive = pathlib.Path(archive)
    found = {}
    if archive.name.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            bad = opened.testzip()
            if bad is not None:
                raise SystemExit(f"FAILED: {bad} is damaged in {archive}")
            for entry in opened.infolist():
                found[entry.filename] = (opened.read(entry), bool((entry.external_attr >> 16) & 0o111))
    else:
        folder = archive.name[:-len(".tar.gz")] + "/"
        with tarfile.open(archive) as opened:
            for entry in opened.getmembers():
                if not entry.isfile():
                    raise SystemExit(f"FAILED: {entry.name} is not a plain file")
                if not entry.name.startswith(folder):
                    raise SystemExit(f"FAILED: {entry.name} is not in the folder {folder}")
                name = entry.name[len(folder):]
                found[name] = (opened.extractfile(entry).read(), bool(entry.mode & 0o111))
    return found


def check(archive, program):
    program_name = pathlib.Path(program).name
    files = unpacked(archive)
    expected = sorted([program_name, "License.txt", "LICENSE-NOTE.md", "README.txt", SUMS])
    if sorted(files) != expected:
        raise SystemExit(f"FAILED: {archive} holds {sorted(files)}, expected {expected}")
    if not files[program_name][1]:
        raise SystemExit(f"FAILED: {program_name} is not executable in {archive}")
    if files[program_name][0] != pathlib.Path(program).read_bytes():
        raise SystemExit(f"FAILED: {program_name} in {archive} is not the program {program}")
    listed = {}
    for line in files[SUMS][0].decode("ascii").splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    if sorted(listed) != sorted(n for n in files if n != SUMS):
        raise SystemExit(f"FAILED: {SUMS} lists {sorted(listed)}")
    for name, digest in listed.items():
        if hashlib.sha256(files[name][0]).hexdigest() != digest:
            raise SystemExit(f"FAILED: the sum of {name} differs from {SUMS}")
    published = pathlib.Path(str(archive) + ".sha256").read_text().split()[0]
    if hashlib.sha256(pathlib.Path(archive).read_bytes()).hexdigest() != published:
        raise SystemExit(f"FAILED: {archive} differs from its published sum")
    print(f"{pathlib.Path(archive).name}: {len(files)} files, every sum matches")


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "make":
        make(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        check(*sys.argv[2:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
