# SPDX-License-Identifier: MIT
"""The package's copyright file (debian/copyright) says what LICENSE says: the same holder and the same text, in
Debian's machine-readable format (DEP-5), as python3-debian's parser reads it.

Usage: /usr/bin/python3 copyright_test.py SOURCE_DIR
"""
import sys
from itertools import zip_longest
from pathlib import Path

from debian import copyright as dep5
from debian import deb822

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def fail(message):
    sys.exit(f"copyright: {message}")


def main():
    source = Path(sys.argv[1])
    licence = (source / "LICENSE").read_text(encoding="utf-8").splitlines()
    path = source / "debian" / "copyright"

    # The header as written: the parser only warns about an unknown format, and quietly turns
    # http into https and adds a missing final slash.
    with path.open(encoding="utf-8") as f:
        written = deb822.Deb822(f).get("Format")
    if written != FORMAT:
        fail(f"Format is {written!r}, not {FORMAT!r}")

    # strict: a continuation line without its leading space, or a paragraph of neither Files
    # nor License, is an error rather than a warning.
    try:
        with path.open(encoding="utf-8") as f:
            parsed = dep5.Copyright(f, strict=True)
        # The License fields are parsed when they are read.
        files = [(p.files, p.copyright, p.license) for p in parsed.all_files_paragraphs()]
        licences = [p.license for p in parsed.all_license_paragraphs()]
    except (dep5.Error, ValueError) as error:
        fail(f"not a valid machine-readable copyright file: {error}")
    if not parsed.header.current_format():
        fail(f"the parser reads Format as {parsed.header.format!r}")

    prefix = "Copyright (c) "
    holders = [line[len(prefix):] for line in licence if line.startswith(prefix)]
    if not holders:
        fail("LICENSE names no copyright holder")
    # Everything is under LICENSE: one paragraph for all files and one for the packaging, and no
    # other that would put some of them under another licence or holder.
    globs = [globs for globs, _, _ in files]
    if globs != [("*",), ("debian/*",)]:
        fail(f"Files paragraphs for {[' '.join(g) for g in globs]}, not for '*' and 'debian/*'")
    for (pattern,), held, lic in files:
        named = [line.strip() for line in held.splitlines()]
        if sorted(named) != sorted(holders):
            fail(f"'Files: {pattern}' names {named} as Copyright, LICENSE {holders}")
        if lic.synopsis != "Expat":
            fail(f"'Files: {pattern}' is under {lic.synopsis!r}, not Expat")

    if [lic.synopsis for lic in licences] != ["Expat"]:
        fail(f"stand-alone licence paragraphs for {[lic.synopsis for lic in licences]}, not Expat alone")
    texts = [licences[0].text]
    start = next((i for i, line in enumerate(licence) if line.startswith("Permission")), None)
    if start is None:
        fail("LICENSE has no 'Permission' paragraph")
    want, got = licence[start:], texts[0].split("\n")
    if got != want:
        pairs = enumerate(zip_longest(want, got), 1)
        number, (w, g) = next((n, pair) for n, pair in pairs if pair[0] != pair[1])
        fail(f"licence text line {number} is {g!r}, LICENSE has {w!r}")
    print("copyright: ok")


main()
