"""Reads a CIF fragment as written by Kalvoro with a real CIF parser (gemmi).

The program writes items without a data block header, so one is put in front.
Prints one line per item: the tag, its raw token and its value as a string
(quotes and text-field semicolons removed), separated by tabs. A syntax error ends with status 1.
"""
import sys

try:
    import gemmi
except ImportError:
    sys.exit(77)

with open(sys.argv[1], encoding="ascii") as f:
    text = "data_kalvoro\n" + f.read()
try:
    block = gemmi.cif.read_string(text).sole_block()
except Exception as e:  # gemmi reports the line of the fault
    print(f"CIF parse error: {e}", file=sys.stderr)
    sys.exit(1)
for item in block:
    if item.pair is not None:
        tag, value = item.pair
        raw = value if "\n" not in value else "<text field>"
        print(f"{tag}\t{raw}\t{gemmi.cif.as_string(value)}")
