#!/usr/bin/env python3
"""Holds every source file's includes against the table "Targets, and what each may include" of
docs/ARCHITECTURE.md, so that the rule is written once, there.

Each quoted include must name its file from the repository root ("core/BatchRename.h"). A file in
one of the table's folders may include its own folder, the folders its row names (and what those
may include, in turn), and the outside libraries its row names. Prints every include that breaks
the table and exits with 1; a row whose words it does not know fails too, so the table cannot
drift into something no one checks.

    tests/layout/check_includes.py [REPOSITORY]
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
QT_INCLUDE = "/usr/include/x86_64-linux-gnu/qt6"

STD = set("""algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version""".split())
LIBRARIES = {"libjpeg": {"jpeglib.h", "jerror.h"}, "libtiff": {"tiffio.h", "tiff.h"},
             "GoogleTest": {"gtest/gtest.h", "gmock/gmock.h"}}
# Qt's modules by what the table calls them; "Qt" alone is any module.
QT_WORDS = {"Qt Gui": {"QtCore", "QtGui"}, "Qt Widgets": {"QtCore", "QtGui", "QtWidgets"}}


def qt_module(name):
    if "/" in name:
        return name.split("/")[0] if name.startswith("Qt") else None
    for module in sorted(os.listdir(QT_INCLUDE)) if os.path.isdir(QT_INCLUDE) else []:
        if os.path.isfile(os.path.join(QT_INCLUDE, module, name)):
            return module
    return "QtCore" if re.fullmatch(r"Q[A-Za-z0-9]+|Qt[A-Za-z]*", name) else None


def read_table():
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    section = text.split("## Targets, and what each may include", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 3 and cells[0].startswith("`") and cells[0].endswith("/`"):
            rows.append((cells[0].strip("`").rstrip("/"), cells[2]))
    return rows


def parse_rules(rows):
    """Folder -> (folders it may include, outside words it may include)."""
    rules, errors = {}, []
    for i, (folder, words) in enumerate(rows):
        folders, outside = {folder}, set()
        for word in re.split(r"[,;()]|\bor\b", words):
            word = word.strip()
            word = re.sub(r"^its Qt headers:\s*", "", word)
            if not word or word.startswith("no "):
                continue  # "no widgets" restates what the row leaves out
            if word == "all of the above":
                folders |= {f for f, _ in rows[:i]}
            elif word in ("the C++ standard library", "the C++ standard library only"):
                outside.add("std")
            elif word == "the platform's C API":
                outside.add("platform")
            elif word in QT_WORDS or word == "Qt" or word in LIBRARIES:
                outside.add(word)
            elif word in (f for f, _ in rows) or word + "/" in (f + "/" for f, _ in rows):
                folders.add(word)
            else:
                errors.append(f"docs/ARCHITECTURE.md: the row of {folder}/ names '{word}', which this check does not know")
        rules[folder] = (folders, outside)
    # What a named folder may include, its includer may too.
    changed = True
    while changed:
        changed = False
        for folder, (folders, outside) in rules.items():
            for other in list(folders):
                if other != folder and other in rules:
                    more_f, more_o = rules[other]
                    if not more_f <= folders or not more_o <= outside:
                        folders |= more_f
                        outside |= more_o
                        changed = True
    return rules, errors


def owner(path, folders):
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def allowed_outside(name, outside):
    if name in STD or re.fullmatch(r"c[a-z]+", name) and name in STD:
        return "std" in outside
    for word, headers in LIBRARIES.items():
        if name in headers:
            return word in outside
    module = qt_module(name) if name.startswith("Q") else None
    if module:
        return "Qt" in outside or any(module in QT_WORDS[w] for w in outside if w in QT_WORDS)
    if name.endswith(".h"):
        return "platform" in outside
    return False


def main():
    rows = read_table()
    if not rows:
        print("docs/ARCHITECTURE.md: no table of what each target may include", file=sys.stderr)
        return 1
    rules, problems = parse_rules(rows)
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
    checked = 0
    for d, dirs, files in os.walk(root):
        rel = os.path.relpath(d, root)
        dirs[:] = [x for x in dirs if not x.startswith((".", "build")) and x not in ("corpus", "crashes")]
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.normpath(os.path.join(rel, f))
            mine = owner(path, rules)
            text = open(os.path.join(root, path), encoding="utf-8").read()
            checked += 1
            for line_no, (kind, name) in ((text.count("\n", 0, m.start()) + 1, m.groups()) for m in include.finditer(text)):
                where = f"{path}:{line_no}"
                if kind == '"':
                    if name.endswith(".moc"):
                        continue  # made by moc beside the build's own files
                    if "/" not in name or not os.path.isfile(os.path.join(root, name)):
                        problems.append(f'{where}: "{name}" does not name its file from the repository root')
                        continue
                    theirs = owner(name, rules)
                    if mine and theirs and theirs not in rules[mine][0]:
                        problems.append(f'{where}: {mine}/ may not include {theirs}/ ("{name}")')
                elif mine and not allowed_outside(name, rules[mine][1]):
                    problems.append(f"{where}: {mine}/ may not include <{name}>")
    for p in problems:
        print(p)
    print(f"{checked} files, {len(problems)} includes against the table")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
