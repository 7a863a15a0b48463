#!/usr/bin/python3
"""Runs a program and compares what it prints with an expected text, line
by line. A line "..." in the expected text stands for any number of
lines.

    check_output.py EXPECTED PROGRAM [ARG...]

Exits 1 with both texts when they differ, or when the program fails."""

import subprocess
import sys


def segments(lines):
    """The runs of lines between "..." lines."""
    parts = [[]]
    for line in lines:
        if line == "...":
            parts.append([])
        else:
            parts[-1].append(line)
    return parts


def matches(expected, actual):
    """Whether the lines `actual` are the lines `expected`, where a line
    "..." stands for any number of lines."""
    parts = segments(expected)
    if len(parts) == 1:
        return actual == expected
    first, *middle, last = parts
    at, end = len(first), len(actual) - len(last)
    if at > end or actual[:at] != first or actual[end:] != last:
        return False
    for part in middle:  # each as early as it comes
        found = next((i for i in range(at, end - len(part) + 1)
                      if actual[i:i + len(part)] == part), None)
        if found is None:
            return False
        at = found + len(part)
    return True


def main():
    expected_file, *command = sys.argv[1:]
    with open(expected_file, encoding="utf-8") as f:
        expected = f.read().splitlines()
    run = subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                         timeout=120)
    actual = run.stdout.splitlines()
    if run.returncode != 0 or not matches(expected, actual):
        sys.stdout.write("exit status %d, stderr:\n%s\n--- expected\n%s\n--- printed\n%s\n"
                         % (run.returncode, run.stderr, "\n".join(expected),
                            "\n".join(actual[:200])))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
