#!/bin/sh
# Parses a CIF with gemmi (tests/output/cif_check.py). When Debian's
# python3-gemmi is missing it is installed with apt-get, once, however many
# tests ask at the same time. Exit status 77: no parser could be had.
# Debian's package serves the system's interpreter, whatever python3 comes first on the path.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
have_gemmi() { "$py" -c 'import gemmi' >/dev/null 2>&1; }
if ! have_gemmi; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
  if command -v apt-get >/dev/null 2>&1 && command -v flock >/dev/null 2>&1; then
    (
      flock 9
      have_gemmi || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-gemmi ||
        { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-gemmi; }
    ) 9>"${TMPDIR:-/tmp}/kalvoro-gemmi.lock" >/dev/null 2>&1
  fi
  if ! have_gemmi; then
    echo "python3-gemmi is not installed and apt-get could not install it" >&2
    exit 77
  fi
fi
exec "$py" "$(dirname "$0")/cif_check.py" "$1"
