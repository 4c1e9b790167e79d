"""Reads every CSV file of a backtest run as a reader would, with the defaults of
pandas.read_csv and of Python's csv module, and says what either got wrong.

    /usr/bin/python3 read_csv_defaults.py FOLDER

Prints one line per fault and ends with status 1 when there is any; 0 when every
file reads into the columns its header names, one record per line.
"""
import csv
import pathlib
import re
import sys

import pandas

NAME = re.compile(r"[a-z][a-z0-9_]*\Z")


def faults_of(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    if not lines:
        return ["empty"]
    header = lines[0].split(",")
    found = []
    bad = [name for name in header if not NAME.match(name)]
    if bad:
        found.append("header names that are not column names: %s" % bad)
    if len(set(header)) != len(header):
        found.append("a column named twice")
    with path.open(newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames != header:
            found.append("csv.DictReader reads the header %s" % reader.fieldnames[:3])
        rows = list(reader)
    if len(rows) != len(lines) - 1:
        found.append("csv.DictReader reads %d records of %d lines" % (len(rows), len(lines) - 1))
    for number, row in enumerate(rows, start=2):
        if None in row or None in row.values():
            found.append("csv.DictReader: line %d has %s fields than the header" %
                         (number, "more" if None in row else "fewer"))
            break
    frame = pandas.read_csv(path)
    if list(frame.columns) != header:
        found.append("pandas reads the columns %s" % list(frame.columns)[:3])
    if not isinstance(frame.index, pandas.RangeIndex) or len(frame) != len(lines) - 1:
        found.append("pandas reads %d rows under a %s" % (len(frame), type(frame.index).__name__))
    return found


def main():
    folder = pathlib.Path(sys.argv[1])
    files = sorted(folder.glob("*.csv"))
    if not files:
        print("%s: no CSV file" % folder)
        return 1
    faults = 0
    for path in files:
        for fault in faults_of(path):
            print("%s: %s" % (path.name, fault))
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
