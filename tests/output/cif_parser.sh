#!/bin/sh
# Parses a CIF with a real CIF parser (tests/output/cif_check.py): gemmi, or
# PyCifRW when the second argument is "pycifrw". When the parser's Debian
# package (python3-gemmi, python3-pycifrw) is missing it is installed with
# apt-get, once, however many tests ask at the same time. Exit status 77: the
# parser could not be had.
# Debian's packages serve the system's interpreter, whatever python3 comes first on the path.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
if [ "$2" = pycifrw ]; then
  module=CifFile package=python3-pycifrw
else
  module=gemmi package=python3-gemmi
fi
have_parser() { "$py" -W ignore -c "import $module" >/dev/null 2>&1; }
if ! have_parser; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
  if command -v apt-get >/dev/null 2>&1 && command -v flock >/dev/null 2>&1; then
    (
      flock 9
      have_parser || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$package" ||
        { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$package"; }
    ) 9>"${TMPDIR:-/tmp}/kalvoro-cif-parser.lock" >/dev/null 2>&1
  fi
  if ! have_parser; then
    echo "$package is not installed and apt-get could not install it" >&2
    exit 77
  fi
fi
exec "$py" -W ignore "$(dirname "$0")/cif_check.py" "$1" "$2"
