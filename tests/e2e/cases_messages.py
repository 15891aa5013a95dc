"""Messages that say what happened, on both builds, unattended: an archiver
that cannot run or an extraction that fails leaves the manual as it was and
says the translation was not installed; a table that does not fit, that
holds the next record's name, or has no row is refused with nothing written.
Each failure's second line, on standard error, names the file and why."""
import contextlib
import csv
import io
import os
import shutil
import subprocess

from cases_faults import WORKING_FILES, refusal, working_files_left
from cases_safety import ARCHIVE
from e2e import Skip, digest, expect_equal, snapshot
import unityfile

ASSET = "Data/sharedassets0.assets"


def detail(result):
    return result.errors.decode("gbk").rstrip("\n")


def expect_refused(result, code, what):
    expect_equal(1, result.status, f"exit status of {what}")
    if not result.output.endswith(refusal(code)):
        raise AssertionError(f"{what} did not end with message {code}: {result.output[-300:]!r}")


@contextlib.contextmanager
def mounted(run, name, options):
    """A small file system of its own (tmpfs) at run.scratch / name, for a
    game folder where the disk fills or programs may not run."""
    where = run.scratch / name
    where.mkdir()
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(where)], capture_output=True)
    if made.returncode != 0:
        raise Skip(f"cannot mount a tmpfs here: {made.stderr.decode(errors='replace').strip()}")
    try:
        yield where
    finally:
        subprocess.run(["umount", "-l", str(where)], capture_output=True)


def game_copy(run, folder):
    game = folder / "Varnholt"
    shutil.copytree(run.game, game, ignore=shutil.ignore_patterns(run.exe.name))
    return game


def run_there(run, game, args):
    """The installer (from the scratch game folder) working on game."""
    return run.run(args=args + ["--game", run.native_path(game)], cwd=run.scratch, timeout=300)


def case_page_archive_that_is_no_zip_installs_nothing(run):
    (run.game / "zelttest").mkdir()
    (run.game / "zelttest" / "book.zip").write_bytes(b"this is no ZIP archive")
    english = digest(run.game / ARCHIVE)
    result = run.run(args=["install-manual"])
    expect_refused(result, 11, "install-manual with a book.zip that is no ZIP")
    if not detail(result).startswith("book.zip："):
        raise AssertionError(f"the detail does not name book.zip: {detail(result)!r}")
    expect_equal(english, digest(run.game / ARCHIVE), "the archive")
    expect_equal([], working_files_left(run.game), "working files left")


def case_full_disk_during_the_extraction_installs_nothing(run):
    with mounted(run, "small disk", "size=8m") as disk:
        game = game_copy(run, disk)
        english = digest(game / ARCHIVE)
        # Room for the archiver's files and the page archive, not for the
        # pages unpacked.
        archiver = run.exe.parent / "payloads" / "archiver"
        needed = sum((archiver / name).stat().st_size + 4096 for name in ("7za.exe", "7za.dll", "7zxa.dll"))
        needed += (run.exe.parent / "payloads" / "book.zip").stat().st_size + 4096 + 8192
        free = os.statvfs(game).f_bavail * os.statvfs(game).f_frsize
        if free < needed:
            raise Skip("the small disk is too small for the archiver")
        with open(disk / "filler", "wb") as filler:
            filler.write(b"\0" * (free - needed))
        result = run_there(run, game, ["install-manual", "--yes"])
        expect_refused(result, 11, "install-manual on a full disk")
        if not detail(result).startswith("book.zip："):
            raise AssertionError(f"the detail does not name book.zip: {detail(result)!r}")
        expect_equal(english, digest(game / ARCHIVE), "the archive")
        expect_equal([], working_files_left(game), "working files left")


def case_game_folder_where_programs_may_not_run_installs_nothing(run):
    with mounted(run, "noexec", "size=64m,noexec") as disk:
        game = game_copy(run, disk)
        before = snapshot(game)
        result = run_there(run, game, ["install-manual", "--yes"])
        if run.wine and result.status == 0:
            raise Skip("Wine runs programs from a file system mounted noexec")
        expect_refused(result, 10, "install-manual where programs may not run")
        if not detail(result).startswith("7za.exe："):
            raise AssertionError(f"the detail does not name the archiver: {detail(result)!r}")
        expect_equal([], working_files_left(game), "working files left")
        after = snapshot(game)
        expect_equal({k: v for k, v in before.items() if k != "zelt.log"},
                     {k: v for k, v in after.items() if k not in ("zelt.log", "TechnicalManual/package.nw.bak")},
                     "game folder")


def translators_table(rows):
    fields = ["NumberId", "StringId", "Text", "CharacterId", "FabricEventString", "FabricFilePath"]
    return "\r\n".join(",".join('"' + f + '"' for f in row) for row in [fields] + rows).encode("utf-8")


def case_refused_tables_say_why(run):
    asset = run.game / ASSET
    original = asset.read_bytes()
    chinese = (run.payloads / "strings-zh.csv").read_bytes()
    english = (run.payloads / "strings-en.csv").read_bytes()
    header = english[:english.index(b"\n") + 1]
    # Another language's table in a record too short for the Chinese one.
    other = header + b"1,ID_A,Bonjour,,,\r\n"
    short = unityfile.build([unityfile.game_object("Menu"), unityfile.text_asset("English", other),
                             unityfile.text_asset("French", b"y" * 10)], 22)[0]
    chinese_short = unityfile.build([unityfile.game_object("Menu"),
                                     unityfile.text_asset("English", chinese),
                                     unityfile.text_asset("French", b"y" * 10)], 22)[0]
    subtitles = unityfile.build([unityfile.game_object("Menu"), unityfile.text_asset("English", b"x" * 100),
                                 unityfile.text_asset("French", b"y" * 10)], 22)[0]
    (run.game / "zelttest").mkdir()
    sep = "\\" if run.wine else "/"
    rows = [  # (what, asset, translators' table or None, args, code, detail)
        ("a record shorter than the table", short, None, ["install-text"], 12,
         f"Data{sep}sharedassets0.assets：汉化文本有 {len(chinese)} 字节，文本段只有 {len(other)} 字节。"),
        ("a record without a table", subtitles, None, ["install-text"], 15,
         f"Data{sep}sharedassets0.assets：其中名为English的文本记录不是文本表（为空，或不以表头开始）。"),
        ("a record shorter than the English table", chinese_short, None, ["restore-text", "--yes"], 16,
         f"Data{sep}sharedassets0.assets：英文文本有 {len(english)} 字节，文本段只有 {len(chinese)} 字节。"),
        ("a developer table holding French", original,
         translators_table([["1", "ID_A", "The French coast", "", "", ""]]), ["install-text"], 13,
         f"zelttest{sep}English.csv：文本中含有“French”。"),
        ("a developer table of the header alone", original, translators_table([]), ["install-text"], 14,
         f"zelttest{sep}English.csv：没有任何文本行。"),
        ("an empty developer table", original, b"", ["install-text"], 14,
         f"zelttest{sep}English.csv：没有任何文本行。"),
    ]
    for what, asset_bytes, table, args, code, expected in rows:
        asset.write_bytes(asset_bytes)
        developer = run.game / "zelttest" / "English.csv"
        if table is None:
            os.rename(run.game / "zelttest", run.game / "zelttest.off")
        else:
            developer.write_bytes(table)
        result = run.run(args=args)
        if table is None:
            os.rename(run.game / "zelttest.off", run.game / "zelttest")
        expect_refused(result, code, what)
        expect_equal(expected, detail(result), f"the detail of {what}")
        expect_equal(asset_bytes, asset.read_bytes(), f"the asset after {what}")
