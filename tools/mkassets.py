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
with the English text's offset and length in decimal. The output is the same
on every run.
"""
import argparse
import os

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


if __name__ == "__main__":
    main()
