#!/usr/bin/env python3
"""A workbook as LibreOffice read it (its flat XML, .fods), for the tests to look at.

  sheet_readback.py FODS print            one line per sheet: name, orientation, pages wide and
                                          high, header rows repeated, the footer
  sheet_readback.py FODS cell SHEET HEADER ROW
                                          the cell of that column in data row ROW (from 1): its
                                          value type and its text as shown, "float 4,194,304"
  sheet_readback.py FODS headers SHEET    the header row, "|" between the headers
"""
import sys
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def shown(cell):
    return "\n".join("".join(p.itertext()) for p in cell.findall("text:p", NS))


def region(element):
    """A footer region's text, its page fields as &P and &N."""
    out = element.text or ""
    for child in element:
        if child.tag == q("text:page-number"):
            out += "&P"
        elif child.tag == q("text:page-count"):
            out += "&N"
        elif child.tag == q("text:s"):
            out += " " * int(child.get(q("text:c"), "1"))
        else:
            out += region(child)
        out += child.tail or ""
    return out


def rows(row_parent):
    """The rows under an element, each a list of (type, shown) with repeats expanded."""
    out = []
    for row in row_parent.findall("table:table-row", NS):
        cells = []
        for c in row:
            if c.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                continue
            n = int(c.get(q("table:number-columns-repeated"), "1"))
            cells.extend([(c.get(q("office:value-type"), "empty"), shown(c))] * min(n, 256))
        for _ in range(min(int(row.get(q("table:number-rows-repeated"), "1")), 4096)):
            out.append(cells)
    return out


def main():
    doc = ET.parse(sys.argv[1]).getroot()
    tables = {t.get(q("table:name")): t for t in doc.iter(q("table:table"))}
    if sys.argv[2] == "print":
        styles = {s.get(q("style:name")): s for s in doc.iter(q("style:style"))}
        masters = {m.get(q("style:name")): m for m in doc.iter(q("style:master-page"))}
        layouts = {p.get(q("style:name")): p for p in doc.iter(q("style:page-layout"))}
        for name, t in tables.items():
            master = masters[styles[t.get(q("table:style-name"))].get(q("style:master-page-name"))]
            props = layouts[master.get(q("style:page-layout-name"))].find("style:page-layout-properties", NS)
            header = t.find("table:table-header-rows", NS)
            footer = master.find("style:footer", NS)
            foot = " / ".join(" ".join(region(r).split()) for r in footer) if footer is not None else ""
            print("%s: %s, %s wide, %s high, %d header rows, footer %s" % (
                name, props.get(q("style:print-orientation")), props.get(q("style:scale-to-X"), "-"),
                props.get(q("style:scale-to-Y"), "-"),
                len(header.findall("table:table-row", NS)) if header is not None else 0, foot))
        return
    t = tables[sys.argv[3]]
    header_rows = t.find("table:table-header-rows", NS)
    head = rows(header_rows if header_rows is not None else t)[0]
    headers = [s for _, s in head]
    while headers and headers[-1] == "":
        headers.pop()
    if sys.argv[2] == "headers":
        print("|".join(h.replace("\n", " ") for h in headers))
        return
    body = rows(t) if header_rows is not None else rows(t)[1:]
    col = [h.replace("\n", " ") for h in headers].index(sys.argv[4])
    kind, text = body[int(sys.argv[5]) - 1][col]
    print(kind, text)


main()
