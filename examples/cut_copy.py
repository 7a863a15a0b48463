#!/usr/bin/python3
"""Copies a file without its last bytes, as a program killed while writing
would have left it.

    cut_copy.py SOURCE TARGET BYTES"""

import sys


def main():
    source, target, cut = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(data[:len(data) - cut])
    return 0


if __name__ == "__main__":
    sys.exit(main())
