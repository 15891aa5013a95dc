"""The Unity file writer against its reader: in every format, byte order and
with or without type trees, the reader finds each text where the writer put
it, through the object table; the type trees read back the bytes written;
the asset files of the unit tests are what their manifest says."""
import itertools
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(SOURCE / "tools"))

import unityfile  # noqa: E402

ENGLISH = (SOURCE / "resources" / "strings-en.csv").read_bytes()
CHINESE = (SOURCE / "resources" / "strings-zh.csv").read_bytes()
VARIANTS = list(itertools.product(unityfile.FORMATS, (False, True), (True, False)))  # format, big endian, trees
FRENCH = "Fran\u00e7ais : Commencer,Continuer\r\n".encode("utf-8")


def menu_first(text):
    return [unityfile.game_object("Localization"),
            unityfile.menu_behaviour("LanguageMenu", "English,French,German,Fran\u00e7ais,Deutsch"),
            unityfile.text_asset("English", text), unityfile.text_asset("French", FRENCH),
            unityfile.text_asset("Credits", b"French translation, English editing\r\n")]


def french_first(text):
    return [unityfile.game_object("Localization"), unityfile.text_asset("French", FRENCH),
            unityfile.text_asset("English", text)]


def english_only(text):
    return [unityfile.text_asset("English", text)]


LAYOUTS = [menu_first, french_first, english_only]
TEXTS = [ENGLISH + bytes(k) for k in range(8)] + [b"", "\u6c49\u5316".encode("utf-8")]


def children(nodes, index):
    below = itertools.takewhile(lambda n: n[1].level > nodes[index].level, enumerate(nodes[index + 1:], index + 1))
    return [i for i, node in below if node.level == nodes[index].level + 1]


def read_value(nodes, index, data, position, order, start):
    """The value at position as the file's own type tree says, and where it ends."""
    node, kids = nodes[index], children(nodes, index)
    begin = position
    if node.type in unityfile.PRIMITIVES:
        code = order + unityfile.PRIMITIVES[node.type]
        (value,), position = struct.unpack_from(code, data, position), position + struct.calcsize(code)
    elif kids and nodes[kids[0]].array:
        array = kids[0]
        _, element = children(nodes, array)
        (count,), position = struct.unpack_from(order + "i", data, position), position + 4
        if nodes[element].type == "char":
            value, position = bytes(data[position:position + count]), position + count
        else:
            value = []
            for _ in range(count):
                item, position = read_value(nodes, element, data, position, order, start)
                value.append(item)
        if nodes[array].meta_flag & unityfile.ALIGNED:
            position = start + unityfile.align(position - start, 4)
    else:
        value = {}
        for kid in kids:
            value[nodes[kid].name], position = read_value(nodes, kid, data, position, order, start)
    if node.byte_size != -1 and position - begin != node.byte_size:
        raise AssertionError("%s %s: byte size %d, read %d" % (node.type, node.name, node.byte_size, position - begin))
    if node.meta_flag & unityfile.ALIGNED:
        position = start + unityfile.align(position - start, 4)
    return value, position


class UnityFileTest(unittest.TestCase):
    def test_reader_finds_each_object_and_text_where_the_writer_put_it(self):
        for (file_format, big_endian, trees), layout, text in itertools.product(VARIANTS, LAYOUTS, TEXTS):
            with self.subTest(format=file_format, big_endian=big_endian, trees=trees, layout=layout.__name__,
                              length=len(text)):
                objects = layout(text)
                data, placed = unityfile.build(objects, file_format, big_endian, trees)
                header = unityfile.read_header(data)
                self.assertEqual((file_format, big_endian, len(data)),
                                 (header.file_format, header.big_endian, header.file_size))
                metadata_end = header.size + header.metadata_size
                self.assertEqual(b"\0", data[metadata_end - 1:metadata_end], "metadata ends with the user string")
                self.assertEqual(0, header.data_offset % (4096 if file_format >= 22 else 16))
                self.assertFalse(any(data[metadata_end:header.data_offset]), "zeros up to the data")

                entries = unityfile.read_objects(data)
                self.assertEqual([(p.path_id, p.class_id, p.start, p.size) for p in placed],
                                 [(e.path_id, e.class_id, e.start, e.size) for e in entries])
                ends = [header.data_offset] + [e.start + e.size for e in entries]
                for entry, previous_end in zip(entries, ends):
                    self.assertEqual(0, (entry.start - header.data_offset) % 8)
                    self.assertFalse(any(data[previous_end:entry.start]), "zeros between objects")
                self.assertEqual(len(data), ends[-1])

                for obj, where in zip(objects, placed):
                    if obj.class_id == unityfile.TEXT_ASSET:
                        found = unityfile.find_text_asset(data, obj.name.decode("utf-8"))
                        self.assertEqual((where.text_offset, where.text_length), found)
                        self.assertEqual(obj.values["m_Script"], data[found[0]:found[0] + found[1]])

    def test_type_trees_read_back_the_bytes_written(self):
        for file_format, big_endian, trees in VARIANTS:
            if not trees:
                continue
            with self.subTest(format=file_format, big_endian=big_endian):
                objects = menu_first(ENGLISH + bytes(3))
                data, _ = unityfile.build(objects, file_format, big_endian, trees)
                for obj, entry in zip(objects, unityfile.read_objects(data)):
                    value, end = read_value(entry.tree, 0, data, entry.start, ">" if big_endian else "<", entry.start)
                    self.assertEqual(entry.start + entry.size, end, entry.tree[0].type)
                    for name, written in value.items():
                        self.assertEqual(obj.values[name], written, name)

    def test_the_text_is_found_through_the_object_table(self):
        # Everything before the record that a byte search could take for it.
        record = struct.pack("<i", 7) + b"English\0" + struct.pack("<i", len(ENGLISH))
        objects = [unityfile.game_object("English"), unityfile.menu_behaviour("English", "English,French"),
                   unityfile.text_asset("English (old)", record + ENGLISH),
                   unityfile.text_asset("French", b"English" + record), unityfile.text_asset("English", ENGLISH)]
        for file_format in (9, 14, 17, 22):
            data, placed = unityfile.build(objects, file_format)
            self.assertEqual((placed[-1].text_offset, len(ENGLISH)), unityfile.find_text_asset(data, "English"))
            self.assertIsNone(unityfile.find_text_asset(data, "German"))

    def test_unit_test_assets_match_their_manifest(self):
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            for folder in (first, second):
                subprocess.run([sys.executable, SOURCE / "tools" / "mkassets.py", folder,
                                "--english", SOURCE / "resources" / "strings-en.csv",
                                "--chinese", SOURCE / "resources" / "strings-zh.csv"], check=True)
            first, second = pathlib.Path(first), pathlib.Path(second)
            lines = [line.split() for line in (first / "assets.txt").read_text().splitlines()]
            lengths = {}
            for name, file_format, order, trees, layout, offset, length in lines:
                with self.subTest(name):
                    data = (first / name).read_bytes()
                    self.assertEqual(data, (second / name).read_bytes(), "the same bytes on every run")
                    self.assertEqual((int(file_format), order == "big"), (unityfile.read_header(data).file_format,
                                                                          unityfile.read_header(data).big_endian))
                    offset, length = int(offset), int(length)
                    self.assertEqual((offset, length), unityfile.find_text_asset(data, "English"))
                    self.assertEqual(layout == "short", length < len(CHINESE))
                    # What a restore writes back: the English table, zeros up to the text's end.
                    table = ENGLISH if layout != "short" else data[offset:offset + length].rstrip(b"\0")
                    self.assertTrue(ENGLISH.startswith(table))
                    restored = data[:offset] + table + bytes(length - len(table)) + data[offset + length:]
                    self.assertEqual(data, restored)
                    lengths.setdefault((int(file_format), order, trees, layout), set()).add(length % 8)
            self.assertEqual({(f, o, t) for f, o, t in VARIANTS},
                             {(f, o == "big", t == "tree") for f, o, t, _ in lengths})
            for file_format in (17, 22):
                for order, trees, layout in itertools.product(("little", "big"), ("tree", "flat"),
                                                              ("menu", "french_first")):
                    self.assertEqual(set(range(8)), lengths[file_format, order, trees, layout])


if __name__ == "__main__":
    unittest.main()
