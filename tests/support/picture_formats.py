#!/usr/bin/env python3
"""The picture formats table (kPictureFormats in core/PictureFormats.h) and the loader table
(kPictureLoaders in pictures/PictureLoaders.h), read from the headers, for what restates them
outside C++: the Orca test's filter text, the fuzz seeds' first bytes, the user's lists of formats.

    tests/support/picture_formats.py --check   checks that the man page, the metainfo and
                                               docs/pictures.md name every format (a test)
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FORMATS = os.path.join(ROOT, "core", "PictureFormats.h")
LOADERS = os.path.join(ROOT, "pictures", "PictureLoaders.h")


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def formats(path=FORMATS):
    """The rows of kPictureFormats in their order: (extension, description, loader name)."""
    table = re.search(r"kPictureFormats\{\{(.*?)\}\};", _read(path), re.S)
    rows = re.findall(r'\{u"(\w+)", u"([^"]*)", PictureLoader::(\w+)\}', table.group(1)) if table else []
    if not rows:
        sys.exit("picture_formats: cannot read the rows of kPictureFormats in %s" % path)
    return rows


def loader_rows(path=LOADERS):
    """The row of each loader in kPictureLoaders, by its PictureLoader name."""
    table = re.search(r"kPictureLoaders\{\{(.*?)\}\};", _read(path), re.S)
    names = re.findall(r"^\s*\{PictureLoader::(\w+),", table.group(1), re.M) if table else []
    if not names or len(set(names)) != len(names):
        sys.exit("picture_formats: cannot read the rows of kPictureLoaders in %s" % path)
    return {name: row for row, name in enumerate(names)}


def filter_entries():
    """The open dialog's filter entries, (display text, patterns), as filterEntries builds them:
    the combined "All" entry first, then one a format from the last row to the first."""
    rows = list(reversed(formats()))
    patterns = ";".join("*." + extension for extension, _, _ in rows)
    entries = [("%s (*.%s)" % (description, extension), "*." + extension)
               for extension, description, _ in rows]
    if len(entries) > 1:
        entries.insert(0, ("All (%s)" % patterns, patterns))
    return entries


def _unnamed(text, groups):
    """The groups of extensions none of which the text names as a word in upper case."""
    words = set(re.findall(r"[A-Z][A-Z0-9]+", text))
    return [group for group in groups if not any(e.upper() in words for e in group)]


def check():
    """Each format (the rows of one description together: tif and tiff are one) is named in the
    man page's and the metainfo's lists, and docs/pictures.md's table has each extension."""
    groups = {}
    for extension, description, _ in formats():
        groups.setdefault(description, []).append(extension)
    groups = list(groups.values())
    wrong = []
    man = re.search(r"previews the selected picture:(.*?)\.\n", _read(os.path.join(
        ROOT, "app", "desktop", "Quorbel.1")), re.S)
    metainfo = re.search(r"<li>Previews (.*?)</li>", _read(os.path.join(
        ROOT, "app", "desktop", "de.tembrik.Quorbel.metainfo.xml.in")))
    for name, found in (("app/desktop/Quorbel.1", man),
                        ("app/desktop/de.tembrik.Quorbel.metainfo.xml.in", metainfo)):
        if not found:
            wrong.append("%s: no list of the formats" % name)
            continue
        for group in _unnamed(found.group(1), groups):
            wrong.append("%s does not name %s" % (name, " or ".join(e.upper() for e in group)))
    table = re.findall(r"^\| (`.*?) \|", _read(os.path.join(ROOT, "docs", "pictures.md")), re.M)
    listed = set(re.findall(r"`(\w+)`", " ".join(table)))
    expected = {extension for group in groups for extension in group}
    for extension in sorted(expected - listed):
        wrong.append("docs/pictures.md: the formats table has no %s" % extension)
    for extension in sorted(listed - expected):
        wrong.append("docs/pictures.md: the formats table has %s, which no format has" % extension)
    if wrong:
        sys.exit("picture_formats: the formats table and its lists differ:\n  " + "\n  ".join(wrong))


if __name__ == "__main__":
    if sys.argv[1:] != ["--check"]:
        sys.exit(__doc__)
    check()
