"""The manual's stack of backups on both builds, tried as a player would
break it: an archive damaged after the install, an older release of the
translation, translators' drafts, game updates in every order, an empty or
a Chinese backup, entries added after the install, a full disk at each
write of an install, a read-only TechnicalManual, the player's own temp
and book.zip, pages named with backslashes. After each, restores one after
the other lead back to the English original byte for byte, status names
every backup, and nothing of a run is left."""
import os
import shutil
import warnings
import zipfile

from cases_faults import INSTALL, RESTORE, WORKING_FILES, expect_completed, keep_as, refused_with, reset
from cases_messages import detail, mounted
from cases_safety import ARCHIVE, BACKUP, PARTIAL_BACKUP, enlarge_archive, set_immutable
from cases_update import CHECKING, UPDATED_QUESTION
from e2e import Skip, digest, expect_equal, gbk, snapshot

ARCHIVER_PARTIAL = "TechnicalManual/package.nw.tmp"
LEFT_BEHIND = WORKING_FILES + (ARCHIVER_PARTIAL, PARTIAL_BACKUP)
ENGLISH_BACKUP = "远征手册：已安装汉化，英文备份完好"


def older(number):
    return f"TechnicalManual/package.nw.bak.{number}"


def stack_of(game):
    """The backups there, the oldest first."""
    names = []
    while os.path.lexists(game / older(len(names) + 1)):
        names.append(older(len(names) + 1))
    return names + [BACKUP] * os.path.lexists(game / BACKUP)


def left_behind(game):
    return sorted(name for name in LEFT_BEHIND if os.path.lexists(game / name))


def manual_lines(run, game=None):
    """What status says about the manual: its line, and the lines after it."""
    args = ["status"] + (["--game", run.native_path(game)] if game else [])
    result = run.run(args=args, timeout=120, cwd=run.scratch if game else None)
    expect_equal(0, result.status, "exit status of status")
    return result.output.decode("gbk").splitlines()[1:]


def native(run, name):
    return name.replace("/", "\\") if run.wine else name


def expect_refused(run, result, code, what, detail_start=None):
    expect_equal(code, refused_with(result), f"how {what} ended")
    if detail_start is not None and not detail(result).startswith(native(run, detail_start)):
        raise AssertionError(f"the detail of {what} does not begin with {detail_start!r}: {detail(result)!r}")


def entries(path):
    with zipfile.ZipFile(path) as archive:
        return [(info, archive.read(info)) for info in archive.infolist()]


def write_zip(path, content):
    """An archive of (name or ZipInfo, bytes), written by Python's ZIP writer;
    a name may come twice."""
    with warnings.catch_warnings(), zipfile.ZipFile(path, "w") as archive:
        warnings.simplefilter("ignore")
        for info, data in content:
            archive.writestr(info, data)


def merged(*sources):
    """The entries of the sources, a later one taking the place of an earlier
    one of its name; a source is an archive's path or a list of entries."""
    found = {}
    for source in sources:
        for info, data in (entries(source) if isinstance(source, os.PathLike) else source):
            found[getattr(info, "filename", info)] = (info, data)
    return list(found.values())


def page_entries(run):
    return entries(run.exe.parent / "payloads" / "book.zip")


def restore_all(run, english, what, game=None):
    """Restores, one after the other, until no backup is left or the newest
    one is damaged (refused: it is never put back); the archive is then the
    English original, and no run left anything."""
    game = game or run.game
    for _ in range(8):
        if not stack_of(game):
            break
        args = RESTORE + (["--game", run.native_path(game)] if game != run.game else [])
        result = run.run(args=args, cwd=run.scratch if game != run.game else None)
        code = refused_with(result)
        if code == 21:
            break
        if code is not None:
            raise AssertionError(f"a restore after {what} failed with code {code}: {result.errors!r}")
    expect_equal(english, digest(game / ARCHIVE), f"the archive after the restores after {what}")
    expect_equal([], left_behind(game), f"files of a run left after {what}")


def case_damaged_archive_after_an_install_is_refused(run):
    english = digest(run.game / ARCHIVE)
    expect_completed(run.run(args=INSTALL), "the install")
    installed = (run.game / ARCHIVE).read_bytes()
    kept = keep_as(run, "installed")
    directory = installed.find(b"PK\x01\x02")
    with zipfile.ZipFile(run.game / ARCHIVE) as archive:
        kept_entry = archive.getinfo("package.json").header_offset  # an entry the update keeps
    twice = run.scratch / "twice.zip"
    index = next(e for e in page_entries(run) if e[0].filename == "book/index.html")
    write_zip(twice, entries(run.game / ARCHIVE) + [index])
    # (what, the archive's bytes, the failure code, the reason status gives)
    rows = [
        ("0 bytes", b"", 17, "文件是空的"),
        ("no ZIP", b"<html>an error page</html>", 17, "不是完整的ZIP压缩包"),
        ("cut short", installed[:len(installed) // 2], 17, "不是完整的ZIP压缩包"),
        ("a broken central directory", installed[:directory] + b"PK\x01\x07" + installed[directory + 4:], 17,
         "不是完整的ZIP压缩包"),
        ("a page twice", twice.read_bytes(), 17, "其中的文件名“book/index.html”重复"),
        # The directory holds, the header of an entry the update keeps does
        # not: only the archiver finds out, and leaves the archive as it was.
        ("a broken entry header", installed[:kept_entry] + b"PK\x03\x07" + installed[kept_entry + 4:], 20, None),
    ]
    for what, damaged, code, reason in rows:
        reset(run, kept)
        (run.game / ARCHIVE).write_bytes(damaged)
        if reason is not None:
            expect_equal([f"远征手册：文件已损坏（{reason}），游戏自带的文件校验可以将其修复；备份 package.nw.bak 是英文原版"],
                         manual_lines(run), f"status of {what}")
        before = snapshot(run.game)
        result = run.run(args=INSTALL)
        expect_refused(run, result, code, f"the install over {what}", ARCHIVE + "：")
        expect_equal(damaged, (run.game / ARCHIVE).read_bytes(), f"the archive after the install over {what}")
        if code == 17:
            expect_equal(before, snapshot(run.game), f"the game folder after the install over {what}")
        restore_all(run, english, what)


def case_older_release_of_the_translation_is_kept(run):
    english = digest(run.game / ARCHIVE)
    expect_completed(run.run(args=INSTALL), "the install")
    release = [(info, data + b"<!-- 1.0 -->") for info, data in page_entries(run)]
    write_zip(run.game / ARCHIVE, merged(run.game / BACKUP, release))
    older_release = digest(run.game / ARCHIVE)
    expect_equal(["远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问"], manual_lines(run),
                 "status over the older release")
    expect_completed(run.run(args=INSTALL), "the install over the older release")
    expect_equal([english, older_release], [digest(run.game / name) for name in stack_of(run.game)], "the backups")
    expect_equal(["远征手册：已安装汉化；共有2份备份（由旧到新）：package.nw.bak.1 是英文原版，package.nw.bak 是其他内容；"
                  "还原时先放回最新的一份"], manual_lines(run), "status after the install")
    expect_completed(run.run(args=RESTORE), "the first restore")
    expect_equal(older_release, digest(run.game / ARCHIVE), "the archive after the first restore")
    restore_all(run, english, "the older release")


def case_developer_drafts_then_a_normal_restore(run):
    english = digest(run.game / ARCHIVE)
    (run.game / "zelttest").mkdir()
    drafts = run.game / "zelttest" / "book.zip"
    for number in (1, 2):
        write_zip(drafts, [(info, data + f"<!-- draft {number} -->".encode()) for info, data in page_entries(run)])
        result = run.run(args=["install-manual"])
        expect_completed(result, f"the install of draft {number}")
        expect_equal([english], [digest(run.game / name) for name in stack_of(run.game)],
                     f"the backups after draft {number}")
        expect_equal([ENGLISH_BACKUP], manual_lines(run), f"status after draft {number}")
    shutil.rmtree(run.game / "zelttest")
    result = run.run(args=["restore-manual", "--yes"])
    expect_equal(CHECKING + UPDATED_QUESTION + b"Y\n" + gbk("\n完成！\n"), result.output, "the normal restore")
    restore_all(run, english, "two drafts")


def game_update(run):
    with zipfile.ZipFile(run.game / ARCHIVE, "a") as update:
        update.writestr("book/chapters/05-update.html", "<p>What this update changed</p>")
    return digest(run.game / ARCHIVE)


def case_game_update_then_restore_or_install_twice(run):
    # cases_update.py: install, update, install, restore, restore.
    english = digest(run.game / ARCHIVE)
    kept = keep_as(run, "english")
    for order in (["restore", "install"], ["install", "install"]):
        reset(run, kept)
        expect_completed(run.run(args=INSTALL), "the first install")
        (run.game / ARCHIVE).write_bytes((kept / ARCHIVE).read_bytes())
        updated = game_update(run)
        for step in order:
            expect_completed(run.run(args=INSTALL if step == "install" else RESTORE), f"{step} in {order}")
        expected = [english] if order[0] == "restore" else [english, updated]
        expect_equal(expected, [digest(run.game / name) for name in stack_of(run.game)], f"the backups after {order}")
        restore_all(run, english, f"an update, then {order}")


def case_empty_and_chinese_backups(run):
    english = (run.game / ARCHIVE).read_bytes()
    expect_completed(run.run(args=INSTALL), "the install")
    chinese = (run.game / ARCHIVE).read_bytes()
    (run.game / BACKUP).unlink()
    kept = keep_as(run, "no backup")
    empty = "备份 package.nw.bak 已损坏（文件是空的），不能用来还原"
    # (what, the archive, the backup, status, how the restore ends)
    rows = [
        ("an empty backup beside the English", english, b"", "远征手册：英文原版；" + empty, 21),
        ("an empty backup, no archive", None, b"", "远征手册：未找到 TechnicalManual" + ("\\" if run.wine else "/") + "package.nw；" + empty, 21),
        ("a Chinese backup beside the translation", chinese, chinese,
         "远征手册：已安装汉化；备份 package.nw.bak 是汉化版本", None),
        ("a Chinese backup, no archive", None, chinese, "远征手册：未找到 TechnicalManual" + ("\\" if run.wine else "/") + "package.nw；备份 package.nw.bak 是汉化版本",
         None),
    ]
    for what, archive, backup, status, restore_code in rows:
        reset(run, kept)
        (run.game / ARCHIVE).unlink()
        if archive is not None:
            (run.game / ARCHIVE).write_bytes(archive)
        (run.game / BACKUP).write_bytes(backup)
        expect_equal([status], manual_lines(run), f"status with {what}")
        before = snapshot(run.game)
        result = run.run(args=RESTORE)
        expect_equal(restore_code, refused_with(result), f"how the restore with {what} ended")
        if restore_code is None:
            expect_equal(chinese, (run.game / ARCHIVE).read_bytes(), f"the archive after the restore with {what}")
        else:
            expect_equal(before, snapshot(run.game), f"the game folder after the refused restore with {what}")
        if not (run.game / ARCHIVE).exists() or (run.game / ARCHIVE).read_bytes() != english:
            # The English original is gone: the game's own check puts it back.
            (run.game / ARCHIVE).write_bytes(english)
        expect_completed(run.run(args=INSTALL), f"the install with {what}")
        expect_equal(english, (run.game / BACKUP).read_bytes(), f"the newest backup after the install with {what}")
        restore_all(run, digest(run.game / BACKUP), what)


def case_entries_added_after_the_install(run):
    english = digest(run.game / ARCHIVE)
    expect_completed(run.run(args=INSTALL), "the install")
    installed = run.scratch / "installed.nw"
    shutil.copy(run.game / ARCHIVE, installed)
    write_zip(run.game / ARCHIVE, merged(installed, [("book/chapters/05-new.html", b"<p>A new chapter</p>"),
                                                     ("package.json", b'{"main": "index.html", "mod": true}')]))
    added = digest(run.game / ARCHIVE)
    expect_equal(["远征手册：已安装汉化，但安装后又有内容被加入或改动（可能来自游戏更新或模组），还原前会先询问；"
                  "备份 package.nw.bak 是英文原版"], manual_lines(run), "status after the additions")
    result = run.run(args=["restore-manual", "--no"])
    expect_equal(3, result.status, "exit status of the restore declined")
    expect_equal(CHECKING + UPDATED_QUESTION + b"N\n", result.output, "the restore declined")
    expect_equal(added, digest(run.game / ARCHIVE), "the archive after the restore declined")

    # Installed again, the additions are kept as the newest backup.
    expect_completed(run.run(args=INSTALL), "the install over the additions")
    expect_equal([english, added], [digest(run.game / name) for name in stack_of(run.game)], "the backups")
    expect_completed(run.run(args=RESTORE), "the first restore")
    expect_equal(added, digest(run.game / ARCHIVE), "the archive after the first restore")
    restore_all(run, english, "the additions")


def case_full_disk_at_each_write_of_an_install(run):
    with mounted(run, "small disk", "size=48m") as disk:
        game = disk / "Varnholt"
        shutil.copytree(run.game, game, ignore=shutil.ignore_patterns(run.exe.name))
        enlarge_archive(game / ARCHIVE, 6)  # copies too large for the slack
        english = digest(game / ARCHIVE)
        kept = run.scratch / "kept game"
        shutil.copytree(game, kept)

        def pages(size):
            return -(-size // 4096) * 4096

        archiver = run.exe.parent / "payloads" / "archiver"
        writes = [(name, (archiver / name).stat().st_size) for name in ("7za.dll", "7za.exe", "7zxa.dll")]
        writes.append(("book.zip", (run.exe.parent / "payloads" / "book.zip").stat().st_size))
        # The unpacked pages take a page of the disk each at least.
        unpacked = sum(pages(info.file_size) for info, _ in page_entries(run))
        writes += [("temp", unpacked), ("backup", (game / ARCHIVE).stat().st_size),
                   ("the archiver's copy", (game / ARCHIVE).stat().st_size)]
        # (the write that finds the disk full, the failure code, the file the detail names)
        rows = [("7za.dll", 3, "7za.dll"), ("7za.exe", 3, "7za.exe"), ("7zxa.dll", 3, "7zxa.dll"),
                ("book.zip", 3, "book.zip"), ("temp", 11, "book.zip"), ("backup", 19, PARTIAL_BACKUP),
                ("the archiver's copy", 20, ARCHIVE)]
        for full_at, code, named in rows:
            shutil.rmtree(game)
            shutil.copytree(kept, game)
            before = sum(pages(size) for name, size in writes[:[w[0] for w in writes].index(full_at)])
            size = dict(writes)[full_at]
            room = before + min(pages(size) - 4096, 1 << 20)
            status = os.statvfs(disk)
            free = status.f_bavail * status.f_frsize
            if free < room:
                raise Skip("the small disk is too small")
            with open(disk / "filler", "wb") as filler:
                filler.write(b"\0" * (free - room))
            before_run = snapshot(game)
            result = run.run(args=INSTALL + ["--game", run.native_path(game)], cwd=run.scratch, timeout=300)
            os.unlink(disk / "filler")
            expect_refused(run, result, code, f"the install with the disk full at {full_at}", named + "：")
            expect_equal(english, digest(game / ARCHIVE), f"the archive after the disk was full at {full_at}")
            expect_equal([], left_behind(game), f"files of the run left when the disk was full at {full_at}")
            if code != 20:
                after = {k: v for k, v in snapshot(game).items() if k != "zelt.log"}
                expect_equal({k: v for k, v in before_run.items() if k != "zelt.log"}, after,
                             f"the game folder after the disk was full at {full_at}")
            restore_all(run, english, f"a full disk at {full_at}", game)


def case_read_only_technical_manual(run):
    english = digest(run.game / ARCHIVE)
    folder = run.game / "TechnicalManual"
    if not set_immutable(folder, True):
        raise Skip("this machine cannot set the immutable attribute")
    try:
        before = snapshot(run.game)
        result = run.run(args=INSTALL)
        expect_refused(run, result, 19, "the install into a read-only TechnicalManual", PARTIAL_BACKUP + "：")
        expect_equal({k: v for k, v in before.items() if k != "zelt.log"},
                     {k: v for k, v in snapshot(run.game).items() if k != "zelt.log"}, "the game folder")
        expect_equal([], left_behind(run.game), "files of the run left")
    finally:
        set_immutable(folder, False)
    expect_completed(run.run(args=INSTALL), "the install once the folder may be written")
    set_immutable(folder, True)
    try:
        expect_refused(run, run.run(args=RESTORE), 8, "the restore in a read-only TechnicalManual")
    finally:
        set_immutable(folder, False)
    restore_all(run, english, "a read-only TechnicalManual")


def case_players_temp_and_book_zip_stay(run):
    english = digest(run.game / ARCHIVE)
    (run.game / "temp").mkdir()
    (run.game / "temp" / "notes.txt").write_bytes(b"the player's notes\n")
    (run.game / "book.zip").write_bytes(b"the player's book")
    players = {name: hashes for name, hashes in snapshot(run.game).items() if name.split("/")[0] in ("temp", "book.zip")}
    expect_equal(["远征手册：英文原版", "临时文件：book.zip、temp 不是本程序创建的，安装远征手册汉化前请将其移到别处"],
                 manual_lines(run), "status")
    before = snapshot(run.game)
    result = run.run(args=INSTALL)
    expect_refused(run, result, 18, "the install beside the player's files", "book.zip、temp：")
    expect_equal(before, snapshot(run.game), "the game folder after the refused install")

    # Moved away, the install works; put back, the restore leaves them.
    aside = run.scratch / "aside"
    aside.mkdir()
    for name in ("temp", "book.zip"):
        os.rename(run.game / name, aside / name)
    expect_completed(run.run(args=INSTALL), "the install once they were moved away")
    for name in ("temp", "book.zip"):
        os.rename(aside / name, run.game / name)
    expect_equal([ENGLISH_BACKUP, "临时文件：book.zip、temp 不是本程序创建的，安装远征手册汉化前请将其移到别处"],
                 manual_lines(run), "status after the install")
    expect_completed(run.run(args=RESTORE), "the restore beside the player's files")
    expect_equal(english, digest(run.game / ARCHIVE), "the archive after the restore")
    expect_equal(players, {name: hashes for name, hashes in snapshot(run.game).items() if name in players},
                 "the player's files")


def case_pages_named_with_backslashes(run):
    english = run.scratch / "english.nw"
    shutil.copy(run.game / ARCHIVE, english)

    def spelled_with_backslashes(content, names):
        renamed = []
        for info, data in content:
            if info.filename in names:
                info.filename = info.filename.replace("/", "\\")
                info.create_system = 0  # as a Windows tool writes it
            renamed.append((info, data))
        return renamed

    # Every page of the English archive named with '\': an update would add
    # the pages beside them (the Linux archiver always reads '\' as part of
    # a name); refused on both builds.
    pages = [info.filename for info, _ in page_entries(run)]
    write_zip(run.game / ARCHIVE, spelled_with_backslashes(entries(english), pages))
    before = snapshot(run.game)
    expect_refused(run, run.run(args=INSTALL), 22, "the install over pages named with '\\'", ARCHIVE + "：")
    expect_equal(before, snapshot(run.game), "the game folder after the refused install")

    # A page of the English only named so: no page is added beside it, and
    # both builds judge the result alike.
    write_zip(run.game / ARCHIVE, spelled_with_backslashes(entries(english), ["book/extra-en-only.html"]))
    windows_written = digest(run.game / ARCHIVE)
    expect_completed(run.run(args=INSTALL), "the install over an English-only page named with '\\'")
    expect_equal(["远征手册：已安装汉化，但英文备份不是英文原版（可能来自游戏更新，或已损坏）"], manual_lines(run),
                 "status after the install")
    restore_all(run, windows_written, "an English-only page named with '\\'")
