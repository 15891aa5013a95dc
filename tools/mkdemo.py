#!/usr/bin/python3
"""Make a sample game folder for trying the installer.

usage: mkdemo.py OUTDIR --strings resources/strings-en.csv [--game-version 2]

OUTDIR/Data/sharedassets0.assets   the game's text, as Unity keeps it
OUTDIR/TechnicalManual/package.nw  the demo's manual (stored ZIP)
OUTDIR/README-demo.txt

The asset file is a Unity serialized file (format 22, as Unity 2020 writes
it; little-endian, with type trees) made by unityfile.py. Its objects, in
order: a GameObject; the language menu's MonoBehaviour, whose list of
languages names English before any text does; the TextAsset "English"
holding the --strings file exactly, so that restoring the table gives the
file back; "French", a short placeholder table; and "Credits", which speaks
of the French translation. Output is the same on every run.

--game-version 2 writes the game as a later version left it: its English
table reworded, with rows added and removed and every NumberId counted anew
(gametables.later_version), the rest as in version 1.
"""
import argparse
import csv
import hashlib
import io
import os

import gametables
import unityfile
from mkzip import make_zip

UNITY_VERSION = "2020.3.48f1"
MENU_LANGUAGES = "English,Fran\u00e7ais,Deutsch,Espa\u00f1ol"
CREDITS = ("Varnholt\r\n\r\nWriting: Maren Skovdal\r\nFrench translation: Odile Marchetti\r\n"
           "Music: Jonas Ekerot\r\n").encode("utf-8")
README = b"Sample game folder for trying the Varnholt localization installer.\r\n"

OTHER_ROWS = [
    "Commencer une nouvelle expedition", "Continuer le voyage", "Ouvrir un journal de bord",
    "Options", "Manuel technique", "Quitter vers le bureau", "Volume principal",
    "Quitter l'expedition ? Tout ce qui n'est pas inscrit au journal sera perdu.",
    "Charbon : {0} / {1} sacs", "Pression de la chaudiere : {0} bar",
    "Glace devant ! Reduisez la vitesse.", "Le charbon s'epuise. Trouvez un depot.",
    "Tenez le cap.", "En avant toute. Qu'elle la brise.", "La barre a babord !",
    "Varnholt a deja envoye des navires au nord. Aucun n'est revenu avec des reponses.",
    "Gardez les fusees au sec et l'equipage occupe.", "Le phare brule de nouveau.",
    "Soixante sacs de charbon, quarante de farine et une chevre tres tetue.",
    "Ce n'est pas du bruit. Cela se repete toutes les onze secondes, exactement.",
]


def other_table():
    """About 1 KiB of placeholder text in the second language (ASCII only)."""
    text = io.StringIO()
    table = csv.writer(text, lineterminator="\r\n")
    table.writerow(["NumberId", "StringId", "Text", "CharacterId", "FabricEventString", "FabricFilePath"])
    table.writerows([i, "ID_ROW_%03d" % i, row, "", "", ""] for i, row in enumerate(OTHER_ROWS, start=1))
    return text.getvalue().encode("ascii")


def asset_bytes(table):
    objects = [unityfile.game_object("Localization"), unityfile.menu_behaviour("LanguageMenu", MENU_LANGUAGES),
               unityfile.text_asset("English", table), unityfile.text_asset("French", other_table()),
               unityfile.text_asset("Credits", CREDITS)]
    data, placed = unityfile.build(objects, 22, big_endian=False, type_trees=True, unity_version=UNITY_VERSION)
    check_layout(data, placed, table)
    return data


def check_layout(data, placed, table):
    """The installer's view: through the object table the English text is
    where the writer put it and is the table, though the first "English" in
    the file is the menu's."""
    english = next(p for p in placed if p.name == b"English")
    offset, length = unityfile.find_text_asset(data, "English")
    assert (offset, length) == (english.text_offset, english.text_length), (offset, length)
    assert data[offset:offset + length] == table
    menu = next(p for p in placed if p.class_id == unityfile.MONO_BEHAVIOUR)
    assert menu.start <= data.find(b"English") < menu.start + menu.size


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    p = argparse.ArgumentParser(description="make a sample game folder")
    p.add_argument("outdir")
    p.add_argument("--strings", required=True, help="the game's string table")
    p.add_argument("--game-version", type=int, choices=(1, 2), default=1,
                   help="2: the English table as a later game version has it")
    a = p.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(a.strings, "rb") as f:
        table = f.read()
    if a.game_version == 2:
        table = gametables.later_version(table)
    write(os.path.join(a.outdir, "Data", "sharedassets0.assets"), asset_bytes(table))
    manual = os.path.join(a.outdir, "TechnicalManual", "package.nw")
    make_zip(os.path.join(here, "demo", "manual"), manual, stored=True)
    write(os.path.join(a.outdir, "README-demo.txt"), README)
    with open(manual, "rb") as f:
        print("package.nw md5 " + hashlib.md5(f.read()).hexdigest().upper())


if __name__ == "__main__":
    main()
