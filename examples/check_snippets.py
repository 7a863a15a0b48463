#!/usr/bin/python3
"""Checks that the code shown in Markdown files is the code of the files it
is taken from. A snippet is marked in the Markdown file as

    <!-- snippet: examples/report.cpp [report] -->
    ```cpp
    ...
    ```

and in the source file by two lines holding "[report]" (comments); the
fenced block must be the lines between them, less their common indent.

    check_snippets.py ROOT MARKDOWN...

Paths in the marks are relative to ROOT. Exits 1 naming each snippet that
differs; fails on a comment line that looks like a mark but does not read
as one, and when the Markdown files hold no snippet at all, since either
way nothing would be checked."""

import difflib
import os
import re
import sys
import textwrap

MARK = re.compile(r"<!-- snippet: (\S+) (\[\S+\]) -->")  # a line of its own
# What a mistyped mark still looks like: a comment line naming a snippet.
LIKE_A_MARK = re.compile(r"\s*<!--.*sni?pp?et", re.IGNORECASE)


def source_snippet(path, name):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    marks = [i for i, line in enumerate(lines) if name in line]
    if len(marks) != 2:
        raise ValueError("%s: %d lines mark %s, expected 2" % (path, len(marks), name))
    return textwrap.dedent("\n".join(lines[marks[0] + 1:marks[1]])).splitlines()


def shown_snippets(markdown):
    """(source, name, shown lines, line number) of each marked snippet."""
    with open(markdown, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        mark = MARK.fullmatch(line)
        if not mark:
            if LIKE_A_MARK.match(line):
                raise ValueError("%s:%d: not a snippet mark (<!-- snippet: FILE [name] -->): %s"
                                 % (markdown, i + 1, line.strip()))
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            raise ValueError("%s:%d: no code block after the snippet mark" % (markdown, i + 1))
        end = lines.index("```", i + 2)
        yield mark.group(1), mark.group(2), lines[i + 2:end], i + 1


def main():
    root, *markdowns = sys.argv[1:]
    failed = 0
    checked = 0
    for markdown in markdowns:
        for source, name, shown, line in shown_snippets(markdown):
            checked += 1
            expected = source_snippet(os.path.join(root, source), name)
            if shown != expected:
                failed = 1
                print("%s:%d: the snippet differs from %s %s:" % (markdown, line, source, name))
                sys.stdout.writelines(difflib.unified_diff(
                    [s + "\n" for s in expected], [s + "\n" for s in shown],
                    source, markdown))
            else:
                print("%s:%d: %s %s as in the source" % (markdown, line, source, name))
    if checked == 0:
        raise ValueError("no snippet marked in %s" % " ".join(markdowns))
    return failed


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError) as e:
        sys.exit("check_snippets.py: %s" % e)
