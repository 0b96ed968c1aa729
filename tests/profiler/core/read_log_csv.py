#!/usr/bin/env python3
"""Reads a CSV export of a profiler log with Python's csv module and with
pandas, and prints as JSON what the tests compare: the columns each reader
sees, the rows, the widths of the lines, the rows per type and the log ids."""
import csv
import json
import sys

import pandas

path = sys.argv[1]
with open(path, newline="", encoding="utf-8") as file:
    rows = list(csv.reader(file))
header, body = rows[0], rows[1:]
frame = pandas.read_csv(path, dtype=str, keep_default_na=False)
types = {}
for row in body:
    types[row[2]] = types.get(row[2], 0) + 1
print(json.dumps({
    "columns": header,
    "pandasColumns": list(frame.columns),
    "rows": len(body),
    "pandasRows": len(frame),
    "widths": sorted({len(row) for row in body}),
    "types": sorted(types.items()),
    "logIds": [int(row[0]) for row in body if row[0]],
}))
