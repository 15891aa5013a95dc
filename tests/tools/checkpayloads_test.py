"""The payload check passes the sample payload folder and names each fault
put into a copy of it."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent


def replace_icon(make):
    def change(folder):
        make().save(folder / "icon.png")
    return change


def change_bytes(name, edit):
    def change(folder):
        (folder / name).write_bytes(edit((folder / name).read_bytes()))
    return change


def outside_gbk(table):
    text = table.decode("utf-8")
    first = next(c for c in text if "\u4e00" <= c <= "\u9fff")
    return text.replace(first, "\U0001F600", 1).encode("utf-8")


FAULTS = [  # what is changed, what the check must say
    (replace_icon(lambda: Image.new("RGB", (256, 256), "navy")), "icon.png: must be RGBA"),
    (replace_icon(lambda: Image.new("RGBA", (256, 256), (0, 0, 80, 255))), "icon.png: needs real alpha"),
    (replace_icon(lambda: Image.new("RGBA", (128, 128))), "icon.png: 128x128, must be 256x256"),
    (change_bytes("icon.png", lambda data: data[:100]), "icon.png: not a readable image"),
    (change_bytes("banner.txt", lambda data: data[:-1]), "banner.txt: 6860 bytes, must be 6861"),
    (change_bytes("strings-en.csv", lambda data: data[:-8]), "strings-en.csv: must end with CR LF and then exactly 8"),
    (change_bytes("strings-zh.csv", outside_gbk), "has a character outside GBK"),
    (change_bytes("book/index.html", lambda data: data + b"\xff"), "book/: index.html is not UTF-8"),
]


class CheckpayloadsTest(unittest.TestCase):
    def check(self, folder):
        return subprocess.run([sys.executable, SOURCE / "tools" / "checkpayloads.py", folder],
                              capture_output=True, text=True)

    def test_sample_payload_folder_passes(self):
        result = self.check(SOURCE / "resources")
        self.assertEqual(0, result.returncode, result.stderr)

    def test_each_fault_is_named(self):
        for change, message in FAULTS:
            with self.subTest(message), tempfile.TemporaryDirectory() as scratch:
                folder = pathlib.Path(scratch) / "payloads"
                shutil.copytree(SOURCE / "resources", folder)
                change(folder)
                result = self.check(folder)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
