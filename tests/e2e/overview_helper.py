#!/usr/bin/env python3
"""What the overview end-to-end tests need from outside the program:

  overview_helper.py write DIR < NOTES.json   note files for a list of notes
  overview_helper.py days CALENDAR [cal]      each day's (month, week, weekday)
  overview_helper.py dom DOM NOTES.json       each note's text in its day box
  overview_helper.py png FILE                 a PNG's width and height

A note in NOTES.json is [year, month 1-12, day (0: without a day), "hh", "mm",
[lines]]. The slots come from Python's own Gregorian calendar, not the program's.
"""
import datetime
import html.parser
import json
import struct
import sys

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def slot(year, day):
    """The January cell of a day: cell 0 is the Sunday before or on 1 January."""
    first = (datetime.date(year, 1, 1).weekday() + 1) % 7
    if day == 0:  # the first blank cell
        return 0 if first > 0 else 31
    return first + day - 1


def write(directory, notes):
    index, blob, last = {}, bytearray(), {}
    for year, month, day, hour, minute, lines in notes:
        offsets = index.setdefault(year, [-1] * (12 * 42))
        at = len(blob)
        date = "%s %2s,%04d" % (MONTHS[month - 1], str(day) if day else "", year)
        text = b"".join(line.encode("cp437")[:40].ljust(40, b"\0") for line in (lines + [""] * 4)[:4])
        blob += hour.encode().ljust(2) + minute.encode().ljust(2) + date.encode() + struct.pack("<i", 0) + text
        entry = (month - 1) * 42 + slot(year, day)
        if offsets[entry] == -1:
            offsets[entry] = at
        else:
            struct.pack_into("<i", blob, last[(year, entry)] + 15, at)
        last[(year, entry)] = at
    with open(directory + "/index.n$t", "wb") as f:
        for year, offsets in index.items():
            f.write(struct.pack("<h", year) + struct.pack("<504i", *offsets))
    with open(directory + "/notes.d$t", "wb") as f:
        f.write(blob)


def days(path, cal_layout):
    """Reads a year printed three months across; cal puts its months at columns
    0, 22, 44, the tool one column further right. Marks count as blanks."""
    offset = 0 if cal_layout else 1
    found, band, week = {}, -1, None
    for line in open(path, encoding="utf-8").read().splitlines():
        line = line.translate(str.maketrans("[]|", "   "))
        if "Su Mo Tu We Th Fr Sa" in line:
            band, week = band + 1, 0
            continue
        if week is None:
            continue
        if not line.strip() or not all(c == " " or c.isdigit() for c in line):
            week = None  # the band's weeks end at a blank line or its note lines
            continue
        for slot_ in range(3):
            for weekday in range(7):
                column = offset + 22 * slot_ + 3 * weekday
                text = line[column:column + 2].strip()
                if text:
                    found[(3 * band + slot_ + 1, int(text))] = (week, weekday)
        week += 1
    for (month, day), (week, weekday) in sorted(found.items()):
        print(month, day, week, weekday)


class Boxes(html.parser.HTMLParser):
    """The text of every element with a data-date, and its list items."""

    def __init__(self):
        super().__init__()
        self.boxes, self.items, self.depth, self.date = {}, {}, 0, None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if self.date is None and "data-date" in attrs:
            self.date, self.depth = attrs["data-date"], 0
            self.boxes[self.date], self.items[self.date] = "", []
        if self.date is not None:
            self.depth += 1
            if tag == "li":
                self.items[self.date].append("")

    def handle_endtag(self, tag):
        if self.date is not None:
            self.depth -= 1
            if self.depth == 0:
                self.date = None

    def handle_data(self, data):
        if self.date is not None:
            self.boxes[self.date] += data
            if self.items[self.date]:
                self.items[self.date][-1] += data


def dom(path, notes):
    parser = Boxes()
    parser.feed(open(path, encoding="utf-8").read())
    problems, per_day = [], {}
    for year, month, day, hour, minute, lines in notes:
        if day:
            per_day.setdefault("%04d-%02d-%02d" % (year, month, day), []).append(lines)
    for date, day_notes in per_day.items():
        box = parser.boxes.get(date)
        if box is None:
            problems.append("%s: no day box" % date)
            continue
        shown = day_notes if len(day_notes) <= 4 else day_notes[:3]
        for lines in shown:
            first = next(line for line in lines if line)[:40]  # a line holds 40 characters
            if first not in box:
                problems.append("%s: %r not in its box %r" % (date, first, box))
        expected_items = len(shown) + (len(day_notes) > 4)
        if len(parser.items[date]) != expected_items:
            problems.append("%s: %d lines, not %d" % (date, len(parser.items[date]), expected_items))
        if len(day_notes) > 4 and parser.items[date][-1] != "+%d more" % (len(day_notes) - 3):
            problems.append("%s: last line %r" % (date, parser.items[date][-1]))
    for date in parser.boxes:
        if date not in per_day and parser.items[date]:
            problems.append("%s: notes in a day without notes" % date)
    print("\n".join(problems) if problems else "ok %d days" % len(per_day))
    return 1 if problems else 0


def png(path):
    data = open(path, "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        print("not a PNG")
        return 1
    print("%d %d" % struct.unpack(">II", data[16:24]))
    return 0


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "write":
        write(sys.argv[2], json.load(sys.stdin))
    elif command == "days":
        days(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "cal")
    elif command == "dom":
        sys.exit(dom(sys.argv[2], json.load(open(sys.argv[3]))))
    elif command == "png":
        sys.exit(png(sys.argv[2]))
    else:
        sys.exit("unknown command " + command)
