"""Game updates of the manual archive on both builds: the game (or a store's
"verify") puts a new English package.nw in place after an install. No
update is ever lost, nor the English original: an install over it keeps the
update as the newest backup above the English one, a restore over it asks
first, and status names the state at each step."""
import hashlib
import zipfile

from cases_faults import DONE, expect_completed
from cases_safety import ARCHIVE, BACKUP
from e2e import digest, expect_equal, gbk

UPDATED_QUESTION = gbk("远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
                       "还原英文备份将替换该文件，是否继续卸载？（Y/N）:")
CHECKING = gbk("正在校验游戏文件完整性，请稍候...\n")
OLDEST = "TechnicalManual/package.nw.bak.1"


def manual_status(run):
    result = run.run(args=["status"], timeout=60)
    expect_equal(0, result.status, "exit status of status")
    return result.output.decode("gbk").splitlines()[1]


def digest_of(data):
    return hashlib.md5(data).hexdigest().upper()


def game_update(run, english):
    """The game's new English archive: the shipped one with a new page."""
    archive = run.game / ARCHIVE
    archive.write_bytes(english)
    with zipfile.ZipFile(archive, "a") as update:
        update.writestr("book/update-notes.html", "<p>What this update changed</p>")
    return digest(archive)


def case_game_update_is_never_lost(run):
    english = (run.game / ARCHIVE).read_bytes()
    expect_equal("远征手册：英文原版", manual_status(run), "status at the start")

    expect_completed(run.run(args=["install-manual"]), "the first install")
    expect_equal("远征手册：已安装汉化，英文备份完好", manual_status(run), "status after the install")

    updated = game_update(run, english)
    expect_equal("远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问", manual_status(run),
                 "status after the game's update")

    # A restore alone would put the old English back over the update: it
    # asks, and declined (or with nobody to answer) nothing changes.
    for args, tail in ((["restore-manual", "--no"], b"N\n"), (["restore-manual"], b"\n")):
        result = run.run(args=args, timeout=120)
        expect_equal(3, result.status, f"exit status of {args}")
        expect_equal(CHECKING + UPDATED_QUESTION + tail, result.output, f"output of {args}")
        expect_equal(updated, digest(run.game / ARCHIVE), f"the archive after {args}")
        expect_equal(digest_of(english), digest(run.game / BACKUP), f"the backup after {args}")

    # Installed again, the newest backup is the update, and the English
    # original stays below it.
    result = run.run(args=["install-manual", "--yes"], timeout=300)
    expect_completed(result, "the install over the update")
    expect_equal(updated, digest(run.game / BACKUP), "the backup after installing over the update")
    expect_equal(digest_of(english), digest(run.game / OLDEST), "the English backup below it")
    expect_equal("远征手册：已安装汉化；共有2份备份（由旧到新）：package.nw.bak.1 是英文原版，package.nw.bak 是其他内容；"
                 "还原时先放回最新的一份", manual_status(run), "status after installing over the update")

    # The restore gives back the update, not the English of before.
    result = run.run(args=["restore-manual", "--yes"], timeout=120)
    expect_completed(result, "the restore")
    expect_equal(updated, digest(run.game / ARCHIVE), "the archive after the restore")
    expect_equal(False, (run.game / BACKUP).exists(), "a backup at package.nw.bak after the restore")
    expect_equal("远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问", manual_status(run),
                 "status after the restore")
    if not result.output.endswith(DONE):
        raise AssertionError(f"no closing line: {result.output[-200:]!r}")

    # The next one asks about the update it would replace, and gives the
    # English original back.
    result = run.run(args=["restore-manual", "--yes"], timeout=120)
    expect_equal(CHECKING + UPDATED_QUESTION + b"Y\n" + DONE, result.output, "output of the second restore")
    expect_equal(digest_of(english), digest(run.game / ARCHIVE), "the archive after the second restore")
    expect_equal("远征手册：英文原版", manual_status(run), "status after the second restore")



TEXT_ASSET = "Data/sharedassets0.assets"
TEXT_BACKUP = "Data/sharedassets0.assets.text.bak"
TEXT_QUESTION = gbk("游戏文本既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
                    "还原英文将用汉化包中的英文文本替换它，是否继续？（Y/N）:")


def text_status(run):
    result = run.run(args=["status"], timeout=60)
    expect_equal(0, result.status, "exit status of status")
    return result.output.decode("gbk").splitlines()[0]


def case_game_text_update_is_never_lost(run):
    """A game update of the English table: the install translates the rows
    whose English is unchanged and backs the game's text up, the restore
    gives the updated file back byte for byte, and a restore over the
    game's own text asks first."""
    import gametables
    import mkdemo
    from e2e import english_text, locator_lines

    english = (run.payloads / "strings-en.csv").read_bytes()
    chinese = (run.payloads / "strings-zh.csv").read_bytes()
    (run.game / TEXT_ASSET).write_bytes(mkdemo.asset_bytes(gametables.later_version(english)))
    updated = (run.game / TEXT_ASSET).read_bytes()
    start, length = english_text(updated)
    installed, translated, rows, left_out = gametables.expected_install(updated[start:start + length], length,
                                                                       english, chinese)
    counted = f"{translated} / {rows}"
    game_version = f"游戏文本：其他版本的游戏文本（可能是游戏已经更新），本汉化可翻译其中 {counted} 行"
    expect_equal(game_version, text_status(run), "status of the updated game")

    result = run.run(args=["install-text", "--no-music"], timeout=120)
    expect_equal(0, result.status, "exit status of the install")
    expect_equal(locator_lines(start, length) +
                 gbk("游戏文本与本汉化所对应的英文版本不同（可能是游戏已经更新），正在备份原有文本...\n"
                     f"已按行安装汉化：已翻译 {counted} 行，其余 {rows - translated} 行保留游戏原文。\n\n完成！\n"),
                 result.output, "output of the install")
    patched = (run.game / TEXT_ASSET).read_bytes()
    expect_equal(installed + bytes(length - len(installed)), patched[start:start + length], "the installed rows")
    expect_equal(updated[:start] + updated[start + length:], patched[:start] + patched[start + length:],
                 "bytes outside the text")
    expect_equal(updated[start:start + length], (run.game / TEXT_BACKUP).read_bytes(), "the text backup")
    expect_equal(f"游戏文本：已安装汉化（已翻译 {counted} 行），安装前的游戏文本已备份，还原游戏英文时会将其放回",
                 text_status(run), "status after the install")

    result = run.run(args=["restore-text", "--no-music"], timeout=120)
    expect_equal(0, result.status, "exit status of the restore")
    expect_equal(locator_lines(start, length) + gbk("正在放回安装汉化前的游戏文本...\n\n完成！\n"), result.output,
                 "output of the restore")
    expect_equal(updated, (run.game / TEXT_ASSET).read_bytes(), "the updated game after the restore")
    expect_equal(False, (run.game / TEXT_BACKUP).exists(), "the backup after the restore")
    expect_equal(game_version, text_status(run), "status after the restore")

    # The game's own text: a restore would replace it with the packaged
    # English table, so it asks, and declined nothing changes.
    result = run.run(args=["restore-text", "--no"], timeout=120)
    expect_equal(3, result.status, "exit status of a declined restore")
    expect_equal(locator_lines(start, length) + TEXT_QUESTION + b"N\n", result.output, "output of a declined restore")
    expect_equal(updated, (run.game / TEXT_ASSET).read_bytes(), "the updated game after a declined restore")
