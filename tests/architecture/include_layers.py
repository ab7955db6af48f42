#!/usr/bin/env python3
"""Holds the layers of docs/architecture.md: every `#include "..."` of a layer
folder must name a file of its own folder or of what the page's layer table
lets it include.

    include_layers.py <repository root> [--widgets <QtWidgets header folder>]
    include_layers.py --self-test

The first form checks the tree and lists what breaks; the second checks the
checker on a small tree.

The table is the one headed `| layer | folder | may include |`. Its folder
column holds one path in backquotes (`framework/`); the last column holds the
folders (`importers/`) and single headers (`include/mp4/mp4.h`) the layer may
include, each in backquotes, and nothing in backquotes for a layer that
includes nothing of ours. An include is looked up as the compiler does: beside
the includer, then from the repository root (the layers' include folders name
headers so), then below include/ (the library's public header folder).

With --widgets it also holds the page's table of the application's windows:
a class of its "logic (no widgets)" column, in the folder of its row, must
not reach a header of Qt Widgets, through its own header and source or
through any header of the tree they include.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
# Written by the build (Qt's moc), never in the tree.
GENERATED = re.compile(r"(^|/)(moc_[^/]*|[^/]*\.moc|ui_[^/]*\.h)$")


def table_rows(page, header):
    """The cells of each row of the page's table whose header row is
    `header` (lower case), in order."""
    rows = []
    in_table = False
    with open(page, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not in_table:
                if line.startswith("|") and [c.lower() for c in cells] == header:
                    in_table = True
                continue
            if not line.startswith("|"):
                break
            if set(line.strip()) <= set("|-: "):
                continue
            rows.append((line.strip(), cells))
    if not rows:
        raise ValueError(page + " has no table headed | " + " | ".join(header) + " |")
    return rows


def read_table(page):
    """[(folder, [allowed path, ...])] from the page's layer table."""
    rows = []
    for line, cells in table_rows(page, ["layer", "folder", "may include"]):
        if len(cells) != 3:
            raise ValueError("layer table row without three cells: " + line)
        folders = re.findall(r"`([^`]+)`", cells[1])
        if len(folders) != 1:
            raise ValueError("layer table row without one folder in backquotes: " + line)
        rows.append((folders[0], re.findall(r"`([^`]+)`", cells[2])))
    return rows


def under(path, entry):
    """Whether a repository path is the entry (a file) or lies below it (a folder)."""
    if entry.endswith("/"):
        return path.startswith(entry)
    return path == entry


def layer_of(path, rows):
    best = None
    for folder, allowed in rows:
        if under(path, folder) and (best is None or len(folder) > len(best[0])):
            best = (folder, allowed)
    return best


def resolve(root, includer, name):
    here = os.path.dirname(includer)
    for candidate in (os.path.join(here, name), name, os.path.join("include", name)):
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check(root):
    """The offending edges of the tree at root, as lines of text."""
    rows = read_table(os.path.join(root, "docs", "architecture.md"))
    problems = []
    for folder, _ in rows:
        if not os.path.exists(os.path.join(root, folder)):
            problems.append(f"the layer table names {folder}, which is not in the tree")
    for folder, _ in rows:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(directory, file), root).replace(os.sep, "/")
                own, allowed = layer_of(path, rows)
                if own != folder:
                    continue  # a deeper row of the table holds it
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    name = match.group(1)
                    line = text.count("\n", 0, match.start()) + 1
                    target = resolve(root, path, name)
                    if target is None:
                        if not GENERATED.search(name):
                            problems.append(f'{path}:{line}: "{name}" names no file of the tree')
                        continue
                    target_layer = layer_of(target, rows)
                    if target_layer is not None and target_layer[0] == own:
                        continue
                    if any(under(target, entry) for entry in allowed):
                        continue
                    problems.append(f'{path}:{line}: {own} includes "{name}" ({target}), '
                                    f"which the layer table does not allow")
    return problems


def read_windows(page):
    """[(folder, [logic class, ...])] from the table headed
    `| folder | logic (no widgets) | window |`."""
    rows = []
    for line, cells in table_rows(page, ["folder", "logic (no widgets)", "window"]):
        folders = re.findall(r"`([^`]+)`", cells[0])
        if len(cells) != 3 or len(folders) != 1:
            raise ValueError("window table row without a folder in backquotes: " + line)
        rows.append((folders[0], re.findall(r"`([^`]+)`", cells[1])))
    return rows


def check_widgets(root, widgets_dir):
    """The logic classes of the window table that reach a Qt Widgets header."""
    widget_headers = set(os.listdir(widgets_dir))
    problems = []
    for folder, classes in read_windows(os.path.join(root, "docs", "architecture.md")):
        for name in classes:
            files = [f"{folder}{name}{suffix}" for suffix in (".h", ".cpp")
                     if os.path.isfile(os.path.join(root, f"{folder}{name}{suffix}"))]
            if not files:
                problems.append(f"the window table names {name}, which {folder} does not hold")
                continue
            # Breadth first, so that the chain shown is a shortest one.
            seen = {f: [f] for f in files}
            queue = list(files)
            while queue:
                path = queue.pop(0)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in SYSTEM_INCLUDE.finditer(text):
                    header = match.group(1)
                    if header.startswith("QtWidgets/") or header in widget_headers:
                        chain = " -> ".join(seen[path] + [f"<{header}>"])
                        problems.append(f"{name} is logic that needs no widgets, but {chain}")
                        queue = []
                        break
                else:
                    for match in INCLUDE.finditer(text):
                        target = resolve(root, path, match.group(1))
                        if target is not None and target not in seen:
                            seen[target] = seen[path] + [target]
                            queue.append(target)
    return problems


def self_test():
    page = """# A tree

| layer | folder | may include |
|---|---|---|
| top | `top/` | `low/`, `include/api.h` |
| low | `low/` | nothing of ours |
| the interface | `include/` | nothing of ours |
| inside | `inner/` | `include/` |

After the table.

| folder | logic (no widgets) | window |
|---|---|---|
| `top/` | `Logic`, `Dialog`, `Gone` | `Window` |
"""
    files = {
        "docs/architecture.md": page,
        "include/api.h": "",
        "include/other.h": "",
        "inner/x.c": '#include "other.h"\n',
        "low/a.h": '#include "low/b.h"\n#include "b.h"\n',
        "low/b.h": "",
        "low/bad.cpp": '#include "top/t.h"\n// #include "top/t.h" in a comment\n',
        "top/t.h": '#include "low/a.h"\n#include "api.h"\n#include "other.h"\n#include "t.moc"\n',
        "top/deep/u.cpp": '  #  include "inner/x.c"\n#include "missing.h"\n#include <vector>\n',
        "top/Logic.h": '#include <QObject>\n#include "low/b.h"\n',
        "top/Logic.cpp": '#include "top/Logic.h"\n#include <QImage>\n',
        "top/Dialog.h": '#include "top/Logic.h"\n',
        "top/Dialog.cpp": '#include "top/Dialog.h"\n#include "top/Window.h"\n',
        "top/Window.h": '#include <QDialog>\n',
        "widgets/QDialog": "",
        "widgets/QWidget": "",
    }
    expected = [
        "Dialog is logic that needs no widgets, but top/Dialog.cpp -> top/Window.h -> <QDialog>",
        "the window table names Gone, which top/ does not hold",
        'low/bad.cpp:1: low/ includes "top/t.h" (top/t.h), which the layer table does not allow',
        'top/deep/u.cpp:1: top/ includes "inner/x.c" (inner/x.c), which the layer table does not allow',
        'top/deep/u.cpp:2: "missing.h" names no file of the tree',
        'top/t.h:3: top/ includes "other.h" (include/other.h), which the layer table does not allow',
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                f.write(text)
        found = sorted(check(root) + check_widgets(root, os.path.join(root, "widgets")))
    expected.sort()
    if found != expected:
        print("the checker found:", *found, "instead of:", *expected, sep="\n  ")
        return 1
    print("the checker finds the edges a small tree breaks")
    return 0


def main(argv):
    args = argv[1:]
    if args == ["--self-test"]:
        return self_test()
    widgets = None
    if len(args) == 3 and args[1] == "--widgets":
        widgets = args[2]
    elif len(args) != 1:
        print(__doc__)
        return 2
    try:
        problems = check(args[0])
        if widgets:
            problems += check_widgets(args[0], widgets)
    except (OSError, ValueError) as error:
        print(error)
        return 1
    if problems:
        print("what docs/architecture.md's tables do not allow:")
        print(*problems, sep="\n")
        return 1
    print("every include of the layer folders is one the layer table allows"
          + (", and no window logic reaches a widget" if widgets else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
