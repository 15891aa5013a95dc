#!/usr/bin/python3
"""Makes the Windows icon file from the payload folder's icon: one 256x256
image with 32 bits a pixel, stored PNG-compressed.

usage: mkico.py PNG OUT.ico
"""
import sys

from PIL import Image


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: mkico.py PNG OUT.ico")
    with Image.open(sys.argv[1]) as image:
        if image.size != (256, 256):
            raise SystemExit(f"mkico: {sys.argv[1]} is {image.size[0]}x{image.size[1]}, not 256x256")
        image.convert("RGBA").save(sys.argv[2], format="ICO", sizes=[(256, 256)])


if __name__ == "__main__":
    main()
