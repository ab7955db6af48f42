#!/usr/bin/python3
"""Generates src/itmf/enum_tables.cpp, the rows of the library's enumeration
tables, from the text that lists them.

    make_enum_tables.py TEXT [--iso639 JSON] [-o OUT]

TEXT is a markdown description of the tables: the ISO 639-2 codes as ranges
("- 1-20: aar abk ..."), the language rows that carry their own names, the
group codes named "... (Other)", and the metadata tables as markdown tables
or inline lists. Names that the text does not spell out come from outside
lists of the same standards: the English names of ISO 639-2 from Debian's
iso-codes data (JSON), and the ID3v1 genre names (with the Winamp
extensions) from python3-mutagen. The output is committed; the build does not
run this script.
"""

import argparse
import json
import re
import sys

ISO639_JSON = "/usr/share/iso-codes/json/iso_639-2.json"


def fail(message):
    sys.exit("make_enum_tables: " + message)


def c_string(text):
    """A C string literal; bytes outside printable ASCII as octal escapes so
    that the source stays ASCII while the texts stay UTF-8."""
    out = []
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def markdown_table_after(lines, marker):
    """The body rows of the first markdown table that follows the line
    starting with `marker`, as lists of cell texts."""
    for i, line in enumerate(lines):
        if line.startswith(marker):
            break
    else:
        fail("no line starts with %r" % marker)
    rows = []
    j = i + 1
    while j < len(lines) and not lines[j].startswith("|"):
        j += 1
    header = True
    while j < len(lines) and lines[j].startswith("|"):
        cells = [c.strip() for c in lines[j].strip().strip("|").split("|")]
        if header:
            header = False
        elif not set(lines[j]) <= set("|-: \n"):
            rows.append(cells)
        j += 1
    if not rows:
        fail("no table after %r" % marker)
    return rows


def unquote(cell):
    m = re.fullmatch(r'"(.*)"', cell)
    if not m:
        fail("not a quoted text: %r" % cell)
    return m.group(1)


def line_starting(lines, marker):
    found = [l for l in lines if l.startswith(marker)]
    if len(found) != 1:
        fail("expected one line starting with %r, found %d" % (marker, len(found)))
    return found[0]


# ---- ISO 639-2 ------------------------------------------------------------------


def language_rows(lines, iso_path):
    codes = []
    for line in lines:
        m = re.fullmatch(r"- (\d+)-(\d+): ([a-z ]+)", line.strip())
        if not m:
            continue
        first, last = int(m.group(1)), int(m.group(2))
        chunk = m.group(3).split()
        if first != len(codes) + 1 or last - first + 1 != len(chunk):
            fail("code range %d-%d does not follow on or has %d codes" % (first, last, len(chunk)))
        codes.extend(chunk)
    m = re.search(r"`LanguageCodeTable`: (\d+) language rows", "\n".join(lines))
    if not m or int(m.group(1)) != len(codes):
        fail("the language rows do not add up to the stated count")

    with open(iso_path, encoding="utf-8") as f:
        iso = {e["alpha_3"]: e for e in json.load(f)["639-2"]}
    names = {}
    for code in codes:
        if code not in iso:
            fail("%s is not an ISO 639-2 code of %s" % (code, iso_path))
        names[code] = iso[code]["name"]

    # Group codes named "<group> (Other)".
    text = line_starting(lines, "- Thirty-four group codes")
    m = re.search(r'"(\w+)" "([^"]+)", and in the same way (.*?); ', text)
    if not m:
        fail("cannot read the group codes")
    groups = {m.group(1): m.group(2)}
    for item in re.split(r", | and ", m.group(3)):
        item = item.strip()
        named = re.fullmatch(r'(\w+) \("([^"]+)"\)', item)
        if named:
            groups[named.group(1)] = named.group(2)
            continue
        if not re.fullmatch(r"[a-z]{3}", item):
            fail("odd group code %r" % item)
        base = re.sub(r" (languages|\(Other\))$", "", names[item])
        groups[item] = base + " (Other)"
    if len(groups) != 34:
        fail("expected 34 group codes, found %d" % len(groups))
    names.update(groups)

    # Rows whose names the text gives.
    text = line_starting(lines, "- Telling rows")
    for value, code, name in re.findall(r'(\d+) "(\w+)" "([^"]*)"', text):
        if codes[int(value) - 1] != code:
            fail("telling row %s %s is not at its place" % (value, code))
        names[code] = name

    return [(i + 1, code, names[code]) for i, code in enumerate(codes)]


# ---- Metadata tables --------------------------------------------------------------


def undefined_values(lines):
    out = {}
    for cells in markdown_table_after(lines, "The instances, each with its undefined value"):
        name = cells[0].strip("`")
        out[name] = (int(cells[2]), int(cells[3]))
    return out


def three_column_table(lines, marker):
    return [(int(c[0]), unquote(c[1]), unquote(c[2])) for c in markdown_table_after(lines, marker)]


def inline_rows(lines, marker):
    text = line_starting(lines, marker)
    rows = [(int(v), s, l) for v, s, l in re.findall(r'(\d+) "(\w+)" \("([^"]*)"\)', text)]
    if not rows:
        fail("no rows in %r" % marker)
    return rows


def genre_rows(lines):
    try:
        from mutagen._constants import GENRES
    except ImportError:
        fail("python3-mutagen is needed for the ID3v1 genre names")
    text = line_starting(lines, "Genres (`ItmfGenreTable`)")
    m = re.search(r"The \d+ short names in row order: (.*)\.$", text.strip())
    if not m:
        fail("no genre short names")
    shorts = [s.strip() for s in m.group(1).split(",")]
    m = re.search(r"where this table departs from it: (.*?)\. ", text)
    if not m:
        fail("no genre long-name list")
    overrides = {int(v): n for v, n in re.findall(r'(\d+) "([^"]*)"', m.group(1))}
    rows = []
    for i, short in enumerate(shorts):
        value = i + 1 if i < len(shorts) - 1 else 255
        name = overrides.get(value) or GENRES[value - 1]
        rows.append((value, short, name))
    return rows


def country_rows(lines):
    rows = []
    for position, cells in enumerate(markdown_table_after(lines, "Store countries (`ItmfCountryCodeTable`)")):
        short, name = unquote(cells[1]), unquote(cells[2])
        if re.fullmatch(r"\d+", cells[0]):
            value = int(cells[0])
        else:
            # The row without a number of its own takes the number of its
            # position, as every other row does.
            value = None
        rows.append([value, short, name, position])
    base = next(v - p for v, _, _, p in rows if v is not None)
    for row in rows:
        if any(v is not None and v - p != base for v, _, _, p in rows):
            fail("store numbers do not follow their row positions")
        if row[0] is None:
            row[0] = base + row[3]
    values = [r[0] for r in rows]
    if len(set(values)) != len(values):
        fail("store numbers repeat")
    return [(v, s, n) for v, s, n, _ in rows]


def image_signatures(lines):
    rows = []
    for cells in markdown_table_after(lines, "Image signatures (`ItmfImageSignatureTable`)"):
        m = re.match(r"(\d+)", cells[0])
        kind = int(m.group(1))
        sig = cells[1]
        if sig.startswith('"'):
            data = unquote(sig).encode("ascii")
        else:
            m = re.fullmatch(r"the bytes ((?:[0-9A-F]{2} ?)+)", sig)
            if not m:
                fail("odd signature %r" % sig)
            data = bytes.fromhex(m.group(1))
        rows.append((kind, data))
    return rows


# ---- Output ---------------------------------------------------------------------------


def enum_array(name, rows, undefined):
    out = ["const MP4EnumTable::Entry %s[] = {" % name]
    for value, short, long_name in rows:
        out.append("    {%d, %s, %s}," % (value, c_string(short), c_string(long_name)))
    out.append('    {%d, "", ""},' % undefined)
    out.append("};")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("text", help="markdown text that lists the tables")
    parser.add_argument("--iso639", default=ISO639_JSON, help="iso-codes JSON of ISO 639-2")
    parser.add_argument("-o", "--output", help="output file (default: standard output)")
    args = parser.parse_args()

    with open(args.text, encoding="utf-8") as f:
        lines = f.read().split("\n")

    counts = undefined_values(lines)
    languages = language_rows(lines, args.iso639)
    tables = [
        ("ItmfBasicTypeTable", "kBasicTypes", three_column_table(lines, "`MP4ItmfBasicType`, the basic types")),
        ("ItmfGenreTable", "kGenres", genre_rows(lines)),
        ("ItmfMediaKindTable", "kMediaKinds", three_column_table(lines, "Media kinds (`ItmfMediaKindTable`")),
        ("ItmfAccountTypeTable", "kAccountTypes", inline_rows(lines, "Account kinds (`ItmfAccountTypeTable`)")),
        ("ItmfCountryCodeTable", "kCountryCodes", country_rows(lines)),
        ("ItmfContentRatingTable", "kContentRatings", inline_rows(lines, "Content ratings (`ItmfContentRatingTable`)")),
    ]
    for table, _, rows in tables:
        if len(rows) != counts[table][0]:
            fail("%s: %d rows, the text says %d" % (table, len(rows), counts[table][0]))
    signatures = image_signatures(lines)

    out = [
        "// Generated by src/itmf/tools/make_enum_tables.py; do not edit by hand.",
        "// The rows of the library's enumeration tables and the image signatures.",
        "// Texts are UTF-8.",
        '#include "src/itmf/type.h"',
        '#include "src/util/enum_table.h"',
        "",
        "namespace mp4::impl {",
        "",
        "namespace {",
        "",
    ]
    out += enum_array("kLanguageCodes", languages, 0)
    out += ["", "}  // namespace", "", "const MP4EnumTable LanguageCodeTable(kLanguageCodes, 0);", ""]
    out += ["namespace itmf {", "", "namespace {", ""]
    for table, array, rows in tables:
        out += enum_array(array, rows, counts[table][1])
        out.append("")
    out += ["}  // namespace", ""]
    for table, array, _ in tables:
        out.append("const MP4EnumTable %s(%s, %d);" % (table, array, counts[table][1]))
    out += ["", "const ImageSignature ItmfImageSignatureTable[] = {"]
    for kind, data in signatures:
        literal = '"' + "".join("\\x%02x" % b for b in data) + '"'
        out.append("    {%d, %s, %d}," % (kind, literal, len(data)))
    out += ['    {255, "", 0},', "};", "", "}  // namespace itmf", "", "}  // namespace mp4::impl", ""]

    text = "\n".join(out)
    if args.output:
        with open(args.output, "w", encoding="ascii") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
