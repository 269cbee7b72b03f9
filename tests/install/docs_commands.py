#!/usr/bin/env python3
"""Prints the shell blocks of a Markdown page that the tests run, as one bash script.

A fenced block marked sh is run unless the line before it is a comment that says
"not run by the tests". The paths of an installed system are moved into the test's root:
/etc/divrin, /etc/fundhost, /var/lib/divrin and /usr/bin under $ROOT, /tmp under $WORK, the packages under
$PKGDIR, the documented port under $PORT (on 127.0.0.1 and localhost). Each block reads the test's standard input file.
"""
import re
import sys

MOVES = [
    ("./build/packages/", "$PKGDIR/"),
    ("/etc/divrin", "$ROOT/etc/divrin"),
    ("/etc/fundhost", "$ROOT/etc/fundhost"),
    ("/var/lib/divrin", "$ROOT/var/lib/divrin"),
    ("/usr/bin/", "$ROOT/usr/bin/"),
    ("/tmp/", "$WORK/tmp/"),
    ("127.0.0.1:8480", "127.0.0.1:$PORT"),
    ("localhost:8480", "localhost:$PORT"),
]


def blocks(text):
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```sh":
            skipped = i > 0 and "not run by the tests" in lines[i - 1]
            start = i + 1
            i += 1
            while lines[i].strip() != "```":
                i += 1
            if not skipped:
                yield start + 1, "\n".join(lines[start:i])
        i += 1


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    out = []
    for line, block in blocks(text):
        for old, new in MOVES:
            block = block.replace(old, new)
        out.append(f'echo "--- {sys.argv[1]}:{line}" >&2\n{{\n{block}\n}} <"$DOCS_STDIN"\n')
    if not out:
        sys.exit(f"{sys.argv[1]}: no shell blocks to run")
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
