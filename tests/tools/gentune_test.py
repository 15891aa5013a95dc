"""The generator of the sample tune still makes the committed resources/tune.mid,
byte for byte."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent


class GentuneTest(unittest.TestCase):
    def test_makes_the_committed_tune(self):
        with tempfile.TemporaryDirectory() as folder:
            made = pathlib.Path(folder) / "tune.mid"
            subprocess.run([sys.executable, SOURCE / "tools" / "gentune.py", made], check=True)
            self.assertEqual((SOURCE / "resources" / "tune.mid").read_bytes(), made.read_bytes(),
                             "tools/gentune.py and resources/tune.mid differ: run the generator and commit its output")


if __name__ == "__main__":
    unittest.main()
