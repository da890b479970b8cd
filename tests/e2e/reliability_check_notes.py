#!/usr/bin/env python3
"""Reads the two note files of a directory independently of the program and
checks every day's chain: whole records inside notes.d$t, no loops or shared
notes, each note dated with its own month and year. Prints one line per note
(year, month, slot, time, date, text) and exits 1 when something is wrong."""
import struct
import sys

INDEX_RECORD, NOTE_RECORD = 2018, 179
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def main(directory):
    index = read(directory + "/index.n$t")
    notes = read(directory + "/notes.d$t")
    problems, lines, seen_years, owner = [], [], set(), {}
    if len(notes) % NOTE_RECORD:
        # Left by a write the disk cut short; harmless while no chain reaches it.
        print("note: notes.d$t ends in a part of a record (%d bytes)" % len(notes), file=sys.stderr)
    for r in range(len(index) // INDEX_RECORD):
        rec = index[r * INDEX_RECORD:(r + 1) * INDEX_RECORD]
        year = struct.unpack_from("<h", rec, 0)[0]
        if year in seen_years:
            problems.append("year %d has a second index record" % year)
            continue
        seen_years.add(year)
        for e in range(12 * 42):
            at = struct.unpack_from("<i", rec, 2 + 4 * e)[0]
            month, slot = divmod(e, 42)
            while at != -1:
                if at < 0 or at % NOTE_RECORD or at + NOTE_RECORD > len(notes):
                    problems.append("%d/%d/%d: chain reaches offset %d" % (year, month, slot, at))
                    break
                if at in owner:
                    problems.append("%d/%d/%d: note at %d on two chains or a loop" % (year, month, slot, at))
                    break
                owner[at] = (year, month, slot)
                note = notes[at:at + NOTE_RECORD]
                date = note[4:15].decode("latin-1")
                if date[:3] != MONTHS[month] or date[7:] != "%04d" % year:
                    problems.append("%d/%d/%d: note at %d dated %r" % (year, month, slot, at, date))
                text = note[19:].replace(b"\0", b"_").decode("latin-1").rstrip("_")
                lines.append("%d %02d %02d %s:%s %s %s" % (year, month, slot, note[0:2].decode("latin-1"),
                                                           note[2:4].decode("latin-1"), date, text))
                at = struct.unpack_from("<i", note, 15)[0]
                if at == 0:
                    break
    print("\n".join(lines))
    for p in problems:
        print("problem: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
