#!/usr/bin/python3
"""Write genuine Unity asset files for the installer's unit tests.

usage: mkassets.py OUTDIR --english strings-en.csv --chinese strings-zh.csv

Every file starts with a GameObject and holds the English string table in the
TextAsset "English", followed by k zero bytes; only those bytes belong to an
install. The layouts:

  menu          a MonoBehaviour whose language list names "English" and
                "French" first, then TextAssets English, French, Credits
  french_first  TextAssets French, English, Credits
  short         as menu, but "English" holds only the first half of the
                table: the Chinese table does not fit, an install must refuse

Formats 17 and 22 get menu and french_first for every k from 0 to 7 and one
short file, in both byte orders, with and without type trees; the other
formats one file of each layout, with k = format % 8 (menu, short) and
(format + 3) % 8 (french_first). Before format 13 a file without type trees
lists no types.

OUTDIR/assets.txt lists one file a line:
  NAME FORMAT little|big tree|flat LAYOUT TEXT_OFFSET TEXT_LENGTH
with the English text's offset and length in decimal.

OUTDIR/updates.txt lists the files of later game versions (gametables.py):
the menu layout whose English record holds another version's table, in
format 22 (little-endian, type trees) and format 16 (big-endian, none), one a
line:
  NAME VARIANT TEXT_OFFSET TEXT_LENGTH OUTCOME TRANSLATED ROWS LEFT_OUT
OUTCOME is merged (the translation applied row by row), packaged (the
packaged Chinese table: no row is the English) or refused (nothing fits);
NAME.installed holds the record's text as the install leaves it.

OUTDIR/records.txt lists files whose English record is hard to tell apart,
one a line:
  NAME CASE TEXT_OFFSET TEXT_LENGTH
with the text of the record an install may write (0 0 where there is none):
  subtitles_first  a TextAsset "English" holding subtitles before the record
  stretched        the record's length field and object size run 64 bytes
                   into the next object
  stale_size       the header's file size is stale, and a script's string
                   fields before the record read "English", a table and
                   "French", as a scanned record would
  empty_record     the only TextAsset "English" is empty
The output is the same on every run.
"""
import argparse
import os
import struct

import gametables
import unityfile

EVERY_K_FORMATS = (17, 22)
LANGUAGES = "English,French,German,Fran\u00e7ais,Deutsch"
FRENCH = ("NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath\r\n"
          "1,ID_UI_MENU_START,Commencer une nouvelle exp\u00e9dition,,,\r\n"
          "2,ID_UI_MENU_CONTINUE,Continuer le voyage,,,\r\n").encode("utf-8")
CREDITS = ("Varnholt\r\n\r\nWriting: Maren Skovdal\r\nFrench translation: Odile Marchetti\r\n"
           "English text editing: Tobias Wren\r\n").encode("utf-8")


def half(table):
    """The rows of the first half of the table, so the text still ends a row."""
    return table[:table.rindex(b"\r\n", 0, len(table) // 2) + 2]


def objects(layout, english, k):
    text = english + bytes(k)
    if layout == "french_first":
        return [unityfile.game_object("Localization"), unityfile.text_asset("French", FRENCH),
                unityfile.text_asset("English", text), unityfile.text_asset("Credits", CREDITS)]
    if layout == "short":
        text = half(english) + bytes(k)
    return [unityfile.game_object("Localization"), unityfile.menu_behaviour("LanguageMenu", LANGUAGES),
            unityfile.text_asset("English", text), unityfile.text_asset("French", FRENCH),
            unityfile.text_asset("Credits", CREDITS)]


def cases():
    """(format, big endian, type trees, layout, k), in the manifest's order."""
    for file_format in unityfile.FORMATS:
        for big_endian in (False, True):
            for type_trees in (True, False):
                if file_format in EVERY_K_FORMATS:
                    for layout in ("menu", "french_first"):
                        for k in range(8):
                            yield file_format, big_endian, type_trees, layout, k
                    yield file_format, big_endian, type_trees, "short", file_format % 8
                else:
                    yield file_format, big_endian, type_trees, "menu", file_format % 8
                    yield file_format, big_endian, type_trees, "french_first", (file_format + 3) % 8
                    yield file_format, big_endian, type_trees, "short", file_format % 8


def main():
    p = argparse.ArgumentParser(description="write Unity asset files for the unit tests")
    p.add_argument("outdir")
    p.add_argument("--english", required=True, help="the game's English string table")
    p.add_argument("--chinese", required=True, help="the Chinese string table the installer puts in")
    a = p.parse_args()
    with open(a.english, "rb") as f:
        english = f.read()
    with open(a.chinese, "rb") as f:
        chinese_length = len(f.read())
    if len(english) < chinese_length or len(half(english)) >= chinese_length:
        raise SystemExit("mkassets: the Chinese table must fit the English table and not half of it")

    os.makedirs(a.outdir, exist_ok=True)
    lines = []
    for file_format, big_endian, type_trees, layout, k in cases():
        order, trees = "big" if big_endian else "little", "tree" if type_trees else "flat"
        name = "f%d-%s-%s-%s-k%d.assets" % (file_format, order, trees, layout, k)
        data, placed = unityfile.build(objects(layout, english, k), file_format, big_endian, type_trees)
        english_text = next(p for p in placed if p.name == b"English")
        # The tests trust the manifest; the reader must agree with the writer.
        assert unityfile.find_text_asset(data, "English") == (english_text.text_offset, english_text.text_length)
        with open(os.path.join(a.outdir, name), "wb") as f:
            f.write(data)
        lines.append("%s %d %s %s %s %d %d\n" % (name, file_format, order, trees, layout,
                                                 english_text.text_offset, english_text.text_length))
    with open(os.path.join(a.outdir, "assets.txt"), "w", newline="\n") as f:
        f.writelines(lines)
    write_updates(a.outdir, english, read(a.chinese))
    write_records(a.outdir, english)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(outdir, name, data):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)


def write_updates(outdir, english, chinese):
    lines = []
    for variant, (table, zeros) in gametables.variants(english, chinese).items():
        assert zeros >= 0, variant
        text = table + bytes(zeros)
        expected = gametables.expected_install(text, len(text), english, chinese)
        if expected is None:
            outcome, translated, rows, left_out = "refused", 0, 0, 0
        else:
            installed, translated, rows, left_out = expected
            outcome = "merged" if translated else "packaged"
        for file_format, big_endian, type_trees in ((22, False, True), (16, True, False)):
            name = "update-%s-f%d.assets" % (variant, file_format)
            data, placed = unityfile.build(objects("menu", text, 0), file_format, big_endian, type_trees)
            record = next(p for p in placed if p.name == b"English")
            assert unityfile.find_text_asset(data, "English") == (record.text_offset, record.text_length)
            write_file(outdir, name, data)
            if expected is not None:
                write_file(outdir, name + ".installed", installed + bytes(len(text) - len(installed)))
            lines.append("%s %s %d %d %s %d %d %d\n" % (name, variant, record.text_offset, record.text_length,
                                                       outcome, translated, rows, left_out))
    with open(os.path.join(outdir, "updates.txt"), "w", newline="\n") as f:
        f.writelines(lines)


SUBTITLES = (b"1\r\n00:00:01,000 --> 00:00:03,500\r\nMaren: Keep the flares dry.\r\n\r\n"
             b"2\r\n00:00:04,000 --> 00:00:06,000\r\nPip: Signal from the harbour.\r\n") * 40


def write_records(outdir, english):
    head = [unityfile.game_object("Localization"), unityfile.menu_behaviour("LanguageMenu", LANGUAGES)]
    tail = [unityfile.text_asset("French", FRENCH), unityfile.text_asset("Credits", CREDITS)]
    # A cache of the language names and a table, laid out as the scan takes
    # a record: "English", a length, a text, then "French" within 11 bytes.
    cache = unityfile.string_behaviour("LanguageCache", {"m_First": b"English", "m_Table": english[:400],
                                                         "m_Second": b"French"})
    cases = {
        "subtitles_first": (head + [unityfile.text_asset("English", SUBTITLES),
                                    unityfile.text_asset("English", english)] + tail, {}, 3),
        "stretched": (head + [unityfile.text_asset("English", english)] + tail, {2: 64}, None),
        "stale_size": ([unityfile.game_object("Localization"), cache, unityfile.text_asset("English", english)] +
                       tail, {}, 2),
        "empty_record": (head + [unityfile.text_asset("English", b"")] + tail, {}, None),
    }
    lines = []
    for case, (objs, stretch, record_index) in cases.items():
        for file_format, big_endian, type_trees in ((22, False, True), (17, True, False)):
            name = "record-%s-f%d.assets" % (case, file_format)
            data, placed = unityfile.build(objs, file_format, big_endian, type_trees, stretch=stretch)
            if case == "stale_size":
                # Larger than the file, as a tool that cut the file down leaves it.
                data = bytearray(data)
                at, code = (24, ">q") if file_format >= 22 else (4, ">I")
                struct.pack_into(code, data, at, len(data) + 4096)
                data = bytes(data)
                assert data.find(b"English") < placed[record_index].start
            offset, length = 0, 0
            if record_index is not None:
                offset, length = placed[record_index].text_offset, placed[record_index].text_length
            write_file(outdir, name, data)
            lines.append("%s %s %d %d\n" % (name, case, offset, length))
    with open(os.path.join(outdir, "records.txt"), "w", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
