"""Reads a CIF as Kalvoro wrote it, byte for byte, with a real CIF parser.

    cif_check.py FILE            gemmi
    cif_check.py FILE pycifrw    PyCifRW

Prints the data block's name ("data_" TAB name TAB name), then one line per
item: the tag, its raw token and its value as a string (quotes and text-field
semicolons removed), separated by tabs. A file either parser refuses ends with
status 1; a parser that cannot be imported with status 77.
"""
import sys
import warnings


def with_gemmi(path):
    try:
        import gemmi
    except ImportError:
        sys.exit(77)
    block = gemmi.cif.read_file(path).sole_block()
    yield "data_", block.name, block.name
    for item in block:
        if item.pair is not None:
            tag, value = item.pair
            raw = value if "\n" not in value else "<text field>"
            yield tag, raw, gemmi.cif.as_string(value)


def with_pycifrw(path):
    warnings.simplefilter("ignore")  # the Debian module's own SyntaxWarnings
    try:
        import CifFile
    except ImportError:
        sys.exit(77)
    cif = CifFile.ReadCif(path)
    names = list(cif.keys())
    if len(names) != 1:
        raise ValueError(f"{len(names)} data blocks")
    yield "data_", names[0], names[0]
    block = cif[names[0]]
    for tag in block.keys():
        value = block[tag]
        if isinstance(value, list):
            raise ValueError(f"{tag} is looped")
        raw = value if "\n" not in value else "<text field>"
        # PyCifRW lower-cases the tags it keeps.
        yield "_" + tag.lstrip("_"), raw, value


def main():
    path = sys.argv[1]
    reader = with_pycifrw if sys.argv[2:] == ["pycifrw"] else with_gemmi
    try:
        lines = list(reader(path))
    except SystemExit:
        raise
    except Exception as e:  # the parser names the line of the fault
        print(f"CIF parse error: {e}", file=sys.stderr)
        sys.exit(1)
    for tag, raw, value in lines:
        print(f"{tag}\t{raw}\t{value}")


main()
