"""The game's string tables as a later game version would have them, and what
an install of the translation writes over each.

A game update rewrites the English table: rows reworded, added, removed,
renumbered. The tables here are made from the English table the installer
carries, deterministically, with Python's csv module (which writes exactly
the game's form: minimal quoting, CR LF). expected_install() is the
translation rule written a second time, independently of the installer: a
row of the game's table is translated only while its English source is the
one the translation was made for (same StringId, same Text byte for byte);
every other field, and the row's place, stay the game's.
"""
import csv
import io

HEADER = ["NumberId", "StringId", "Text", "CharacterId", "FabricEventString", "FabricFilePath"]


def rows_of(table):
    """The rows of a table (bytes), the header left out, the zero tail ignored."""
    text = table.rstrip(b"\0").decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    if rows[0] != HEADER:
        raise ValueError("not a string table of the game")
    return rows[1:]


def table_of(rows, last_line_end=True):
    out = io.StringIO(newline="")
    csv.writer(out, lineterminator="\r\n").writerows([HEADER] + [list(r) for r in rows])
    text = out.getvalue()
    if not last_line_end:
        text = text[:-2]
    return text.encode("utf-8")


def renumbered(rows, start=1):
    return [[str(i)] + list(r[1:]) for i, r in enumerate(rows, start=start)]


def reword(rows, changes):
    """Rows with the Text of some StringIds replaced."""
    return [[r[0], r[1], changes.get(r[1], r[2])] + list(r[3:]) for r in rows]


def added_rows(count, first=1):
    return [["0", "ID_UPDATE_%03d" % i, "New in this update: entry %d of the harbour log." % i, "", "", ""]
            for i in range(first, first + count)]


def later_version(english):
    """The sample game after an update: the Options menu renamed to Settings and
    two lines reworded, three rows added after the menu, five removed near the
    end, every NumberId counted anew."""
    rows = rows_of(english)
    rows = reword(rows, {"ID_UI_MENU_OPTIONS": "Settings",
                         "ID_UI_MENU_QUIT": "Quit to the Desktop",
                         rows[20][1]: rows[20][2] + " (updated)"})
    rows = rows[:8] + added_rows(3) + rows[8:]
    del rows[-12:-7]
    return table_of(renumbered(rows))


def older_release(chinese):
    """An older release of this translation: the same rows, each text a little
    different (as a draft before proofreading), so no row is the English."""
    rows = rows_of(chinese)
    return table_of([[r[0], r[1], r[2] + "\u3002"] + list(r[3:]) for r in rows])


def other_language(english):
    """The game's table in another language: every text different."""
    rows = rows_of(english)
    return table_of([[r[0], r[1], "[fr] " + r[2] + " (traduction)"] + list(r[3:]) for r in rows])


def variants(english, chinese):
    """{name: (game table bytes, zero bytes after it in the record)} for the
    unit tests' genuine files."""
    rows = rows_of(english)
    translated = {r[1]: r[2] for r in rows_of(chinese)}
    # Rows whose translation takes more bytes than their English.
    growing = [r for r in rows if r[1] in translated and len(translated[r[1]].encode()) > len(r[2].encode())]
    others = [r for r in rows if r not in growing]
    quoted = [
        ["0", "ID_UPDATE_QUOTED_1", 'Log: "north, then east", the captain said.', "", "", ""],
        ["0", "ID_UPDATE_QUOTED_2", "Two lines,\r\nthe second after a line end", "SIGNALMAN_PIP", "", ""],
        ["0", "ID_UPDATE_QUOTED_3", '""', "", "", ""],
    ]
    return {
        "reworded": (table_of(reword(rows, {"ID_UI_MENU_OPTIONS": "Settings", rows[30][1]: rows[30][2] + "!"})), 8),
        "added": (table_of(renumbered(rows[:50] + added_rows(12) + rows[50:])), 0),
        "removed": (table_of(renumbered(rows[:100] + rows[130:])), 3),
        "renumbered": (table_of(renumbered(rows, start=1001)), 5),
        "quoted": (table_of(renumbered(rows[:10] + quoted + rows[10:])), 8),
        "longer": (table_of(renumbered(rows + added_rows(120, first=100))), 2),
        # The translation of these rows is longer than their English, so the
        # game's reworded rows must make room for it.
        "tight": (table_of(renumbered(growing[:40] + reword(others[:40], {r[1]: r[2] + " (new)"
                                                                           for r in others[:40]}))), 0),
        "older_release": (older_release(chinese), len(english) - len(older_release(chinese))),
        "other_language": (other_language(english), 0),
        # Another language in a record too short for the packaged table.
        "short_other_language": (other_language(table_of(rows[:60])), 0),
        "blank_and_bom": (b"\xef\xbb\xbf" + table_of(rows[:30]).replace(b"\r\n", b"\r\n\r\n", 3), 4),
    }


def expected_install(game, room, english, chinese):
    """What an install writes into a record of room bytes holding the game
    table game: (table bytes, translated, rows, left out), or None where it
    does not fit. The packaged Chinese table where no row is translated."""
    source = {}
    for r in rows_of(english):
        source.setdefault(r[1], r[2])
    translation = {}
    for r in rows_of(chinese):
        translation.setdefault(r[1], r[2])
    bom = game.startswith(b"\xef\xbb\xbf")
    text = game.rstrip(b"\0")[3 if bom else 0:].decode("utf-8")
    records = list(csv.reader(io.StringIO(text, newline="")))[1:]
    if not any(r and r[1] in translation and source.get(r[1]) == r[2] for r in records):
        return (chinese, 0, len(records), 0) if len(chinese) <= room else None
    lines = game.rstrip(b"\0").split(b"\r\n")[0] + b"\r\n"

    def write(keep_untranslated):
        out = io.StringIO(newline="")
        writer = csv.writer(out, lineterminator="\r\n")
        kept, count = [], 0
        for r in records:
            if r and r[1] in translation and source.get(r[1]) == r[2]:
                kept.append([r[0], r[1], translation[r[1]]] + r[3:])
                count += 1
            elif keep_untranslated:
                kept.append(r)
        for r in kept:
            if r:
                writer.writerow(r)
            else:
                out.write("\r\n")
        body = out.getvalue().encode("utf-8")
        if not game.rstrip(b"\0").endswith(b"\r\n") and body.endswith(b"\r\n") and len(kept) == len(records):
            body = body[:-2]
        return lines + body, count, len(records) - len(kept)

    for keep in (True, False):
        table, count, left_out = write(keep)
        if len(table) <= room:
            return table, count, len(records), left_out
    return None
