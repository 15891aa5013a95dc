"""Menu keys 1 and 2: the game text in Data/sharedassets0.assets."""
from e2e import Screens, english_text, expect_equal, gbk, locator_lines

ASSET = "Data/sharedassets0.assets"


def case_key1_then_key2_restores_the_asset(run):
    # The sample asset is a genuine Unity file whose language menu names
    # "English" before the record: only the record's text may change.
    original = (run.game / ASSET).read_bytes()
    start, length = english_text(original)
    lines = locator_lines(start, length)
    chinese = (run.payloads / "strings-zh.csv").read_bytes()

    result = run.run(b"1\n\n")
    expect_equal(lines + Screens.DONE, result.after_screen())
    expect_equal(0, result.status, "exit status")
    patched = (run.game / ASSET).read_bytes()
    expect_equal(len(original), len(patched), "asset size")
    expect_equal(chinese + bytes(length - len(chinese)), patched[start:start + length], "region")
    expect_equal(original[:start] + original[start + length:], patched[:start] + patched[start + length:],
                 "bytes outside the region")

    result = run.run(b"2\n\n")
    expect_equal(lines + Screens.DONE, result.after_screen())
    expect_equal(original, (run.game / ASSET).read_bytes(), "restored asset")


def case_key1_on_an_asset_without_the_record(run):
    (run.game / ASSET).write_bytes(b"no record here" * 100)
    result = run.run(b"1\n\n")
    expect_equal(gbk("正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n") + run.screens.failure(9),
                 result.after_screen())
    expect_equal(1, result.status, "exit status")
